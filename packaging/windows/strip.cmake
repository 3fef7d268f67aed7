# cmake -DSTAGE=... -DDEBUG_DIR=... -DARCHIVE=... -DOBJCOPY=... -DSTRIP=... -P strip.cmake
#
# Strips the program folder's binaries (nubora.exe, its DLLs, Qt's plugins)
# as the Debian package's are, and keeps what was taken out apart: each
# binary's debug information and symbols go into DEBUG_DIR as NAME.debug, at
# the binary's own place in the folder, the binary names it (a GNU debug
# link, which a debugger follows to a NAME.debug beside the binary), and
# DEBUG_DIR is packed into ARCHIVE. Unpacked into the installed program
# folder, the archive gives a debugger the symbols back.
foreach(var STAGE DEBUG_DIR ARCHIVE OBJCOPY STRIP)
  if(NOT ${var})
    message(FATAL_ERROR "strip.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${DEBUG_DIR})
file(GLOB_RECURSE binaries RELATIVE ${STAGE} ${STAGE}/*.exe ${STAGE}/*.dll)
list(SORT binaries)
foreach(binary ${binaries})
  set(file ${STAGE}/${binary})
  set(debug ${DEBUG_DIR}/${binary}.debug)
  get_filename_component(folder ${debug} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  # A program keeps no symbol at all; a DLL keeps what its exports need.
  if(binary MATCHES "\\.exe$")
    set(how --strip-all)
  else()
    set(how --strip-unneeded)
  endif()
  execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${file} ${debug} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${STRIP} ${how} ${file} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${OBJCOPY} --add-gnu-debuglink=${debug} ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(REMOVE ${ARCHIVE})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cJf ${ARCHIVE} .
  WORKING_DIRECTORY ${DEBUG_DIR} COMMAND_ERROR_IS_FATAL ANY)
