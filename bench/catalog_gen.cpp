/*
 * Generates a reproducible product catalog as SQL INSERT statements, together with the companies
 * and suppliers its products refer to. Fixed tables supply the words, prices and keys, and a
 * seeded generator picks from them, so the same seed and tables give the same rows.
 * forEachCatalogInsert checks its arguments, then has appendProduct add one row after another to a
 * statement buffer and passes each finished statement to a callback. catalogReferencesSql supplies
 * the rows that products point to and should be run first. Text passes through appendLiteral,
 * which rejects what it cannot quote instead of escaping it.
 */
#include "catalog_gen.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>

namespace nubora::bench {

namespace {

// The companies and suppliers of the demo business (data/demo.sql): the only
// place their keys are written for the generator.
struct Company {
    // The views point at string literals, so they stay valid for the whole program.
    // catalogReferencesSql writes the fields in the order of its column list.
    std::string_view key, nombre, pais, direccion, rfc;
};

// Like Company, but without a country and with a free-text detalle, which goes through the same
// literal check as the other fields.
struct Supplier {
    std::string_view key, nombre, direccion, rfc, detalle;
};

// The tables keep one entry to a line or two, as they read best.
// clang-format off
constexpr std::array<Company, 5> kCompanies{{
    {"EMP01", "Comercializadora Núñez y Asociados, S.A. de C.V.", "México",
     "Blvd. Adolfo López Mateos 1520, Col. Centro, León, Gto.", "CNA980312KL4"},
    {"EMP02", "Abarrotes La Peña, S.A. de C.V.", "México",
     "Av. Constituyentes 87, Col. El Marqués, Querétaro, Qro.", "APE050615AB2"},
    {"EMP03", "Distribuidora del Bajío Hermanos Ibarra, S. de R.L. de C.V.", "México",
     "Calle Hidalgo 310, Zona Centro, Celaya, Gto.", "DBH120220QR7"},
    {"EMP04", "Papelería y Ferretería El Árbol, S.A. de C.V.", "México",
     "Av. Madero Poniente 455, Centro Histórico, Morelia, Mich.", "PFA101005MN3"},
    {"EMP05", "Tienda Mayorista Sánchez, S.A. de C.V.", "México",
     "Calz. Independencia Sur 1290, Col. Mexicaltzingo, Guadalajara, Jal.", "TMS150901HJ8"},
}};

// Positions in kSuppliers, for the product families below.
enum SupplierIndex : std::size_t {
    // The order must follow kSuppliers: Granos is 0 and picks PRV01, Molinos is 9 and picks PRV10.
    // Reordering only one of the two would silently give families another supplier.
    Granos, Lacteos, Conservas, Limpieza, Personal, Papeleria, Ferreteria, Botanas, Bebidas, Molinos,
    // Stays last, so that its value is the number of suppliers and sizes the array below.
    SupplierCount
};

// An enumerator added without an entry here would leave an empty record at the end, and
// appendProduct writes an empty supplier key as NULL.
constexpr std::array<Supplier, SupplierCount> kSuppliers{{
    {"PRV01", "Café y Granos de Chiapas, S.A. de C.V.", "Carretera Costera km 4.5, Tapachula, Chis.",
     "CGC030417TP5", "Café, granos y semillas. Entrega los martes. Crédito a 30 días."},
    {"PRV02", "Lácteos y Carnes Frías La Cañada, S.A. de C.V.",
     "Km 12 Carretera León-Lagos, San Francisco del Rincón, Gto.", "LCF991102LC8",
     "Leche, quesos, cremas y embutidos. Reparto diario antes de las 8:00. Pago contra entrega."},
    {"PRV03", "Conservas del Pacífico, S.A. de C.V.", "Av. del Puerto 2210, Mazatlán, Sin.", "CPA080725MZ1",
     "Enlatados, chiles en escabeche y frutas en almíbar. Pedido mínimo 10 cajas."},
    {"PRV04", "Productos de Limpieza Cristalino, S.A. de C.V.",
     "Calle Industria Química 45, Parque Industrial, Toluca, Méx.", "PLC110309CR4",
     "Detergentes, cloro, jarcería y papel. Descuento de 5% por pago anticipado."},
    {"PRV05", "Cuidado Personal Azahar, S.A. de C.V.",
     "Av. Vallarta 3045, Col. Vallarta Poniente, Guadalajara, Jal.", "CPA140611AZ9",
     "Higiene personal, pañales y artículos para bebé. Visita del agente cada quince días."},
    {"PRV06", "Papelera Escolar y de Oficina Montaño, S.A. de C.V.",
     "República de Brasil 38, Centro, Cuauhtémoc, CDMX", "PEO970128PM2",
     "Cuadernos, hojas, escritura y artículos de oficina. Temporada escolar: pedir en junio."},
    {"PRV07", "Herrajes y Ferretería del Norte, S.A. de C.V.",
     "Av. Félix U. Gómez 1880, Col. Terminal, Monterrey, N.L.", "HFN060914HN6",
     "Herramienta, tornillería, material eléctrico y pintura. Flete gratis arriba de $5,000."},
    {"PRV08", "Dulces y Botanas La Piñata, S.A. de C.V.",
     "Calle Reforma 512, Barrio de San Juan, San Luis Potosí, S.L.P.", "DBP020506SL3",
     "Galletas, botanas, chocolates y dulces típicos. Cambio de producto caducado."},
    {"PRV09", "Bebidas y Jugos del Trópico, S.A. de C.V.",
     "Av. Universidad 940, Col. Tabasco 2000, Villahermosa, Tab.", "BJT100816VH7",
     "Agua, refrescos, jugos, cerveza y vinos. Devolución de envase retornable."},
    {"PRV10", "Molinos y Abarrotes San Isidro, S.A. de C.V.", "Prolongación Morelos 77, Irapuato, Gto.",
     "MAS951120IR5",
     "Harinas, azúcar, aceites, pastas, especias y alimento para mascotas. Crédito a 15 días."},
}};
// clang-format on

// A kind of product: its noun, the kinds and sizes it comes in (smallest size
// first), the price of its smallest size in cents and its usual supplier.
struct Family {
    std::string_view noun;
    // Neither kinds nor sizes may be empty, because Random::below takes a remainder by their
    // length.
    std::vector<std::string_view> kinds;
    // The position sets the price as well as the text: each step up the list adds 80% of the base
    // price.
    std::vector<std::string_view> sizes;
    // Whole cents keep the price arithmetic in integers and so identical on every platform.
    std::int64_t baseCents;
    SupplierIndex supplier;
};

// Built on the first call and shared afterwards. Both the length and the order of the lists take
// part in the random choices, so adding or moving an entry changes the products that a given seed
// yields.
const std::vector<Family>& families()
{
    // clang-format off
    static const std::vector<Family> list = {
        {"Café", {"molido", "en grano", "soluble", "descafeinado", "de olla", "orgánico"},
         {"250 g", "500 g", "1 kg"}, 6250, Granos},
        {"Té", {"de manzanilla", "de limón", "verde", "negro", "de hierbabuena"}, {"20 sobres", "50 sobres"},
         3000, Granos},
        {"Arroz", {"blanco", "integral", "jazmín", "precocido"}, {"500 g", "1 kg", "5 kg"}, 1890, Granos},
        {"Frijol", {"negro", "pinto", "peruano", "bayo", "flor de mayo"}, {"500 g", "1 kg"}, 2350, Granos},
        {"Azúcar", {"estándar", "refinada", "mascabado", "morena"}, {"1 kg", "2 kg"}, 3290, Molinos},
        {"Harina", {"de trigo", "de maíz", "integral", "para hot cakes"}, {"500 g", "1 kg"}, 2050, Molinos},
        {"Aceite", {"vegetal", "de canola", "de oliva", "de girasol", "de maíz"}, {"500 ml", "1 L", "3 L"}, 3550,
         Molinos},
        {"Pasta", {"fideo", "codito", "espagueti", "tornillo", "para lasaña", "estrella"}, {"200 g", "500 g"},
         1150, Molinos},
        {"Salsa", {"picante", "de tomate cátsup", "de soya", "verde", "roja", "inglesa"},
         {"150 ml", "390 g", "1 L"}, 1650, Molinos},
        {"Mermelada", {"de fresa", "de durazno", "de piña", "de zarzamora", "de naranja"}, {"270 g", "470 g"},
         3490, Molinos},
        {"Sal", {"de mesa", "de grano", "con ajo", "marina"}, {"500 g", "1 kg"}, 1250, Molinos},
        {"Pan", {"de caja blanco", "de caja integral", "tostado", "molido", "dulce"}, {"210 g", "680 g", "1 kg"},
         3100, Molinos},
        {"Alimento", {"para perro adulto", "para perro cachorro", "para gato", "para gato esterilizado"},
         {"1.5 kg", "4 kg", "10 kg"}, 13900, Molinos},
        {"Leche", {"entera", "deslactosada", "semidescremada", "descremada", "de almendra", "de soya",
                   "sabor chocolate", "sabor fresa"},
         {"250 ml", "1 L", "1.89 L"}, 1250, Lacteos},
        {"Queso", {"Oaxaca", "panela", "manchego", "fresco", "cotija", "añejo", "crema"},
         {"200 g", "400 g", "1 kg"}, 4000, Lacteos},
        {"Yogur", {"natural", "griego", "de fresa", "de mango", "de durazno", "de piña"},
         {"125 g", "250 g", "1 kg"}, 1190, Lacteos},
        {"Jamón", {"de pavo", "de pierna", "serrano", "ahumado"}, {"250 g", "500 g"}, 3900, Lacteos},
        {"Agua", {"natural", "mineral", "mineral con limón", "de jamaica", "de horchata"},
         {"600 ml", "1 L", "1.5 L", "10 L"}, 1000, Bebidas},
        {"Refresco", {"de cola", "de naranja", "de toronja", "de manzana", "de limón", "de tamarindo",
                      "sin azúcar"},
         {"355 ml", "600 ml", "2 L", "3 L"}, 1400, Bebidas},
        {"Jugo", {"de naranja", "de manzana", "de uva", "de mango", "de piña", "de durazno", "de guayaba"},
         {"250 ml", "1 L"}, 1200, Bebidas},
        {"Atún", {"en agua", "en aceite", "con chipotle", "con verduras"}, {"140 g", "295 g"}, 1990, Conservas},
        {"Chiles", {"jalapeños en escabeche", "chipotles adobados", "serranos en escabeche", "güeros en vinagre"},
         {"220 g", "380 g", "800 g"}, 1690, Conservas},
        {"Piña", {"en almíbar", "en trozos", "en rebanadas"}, {"340 g", "800 g"}, 2500, Conservas},
        {"Durazno", {"en almíbar", "en mitades"}, {"820 g"}, 4490, Conservas},
        {"Champiñones", {"rebanados", "enteros", "en trozos"}, {"186 g", "400 g"}, 2400, Conservas},
        {"Galletas", {"de animalitos", "marías", "de avena", "de chocolate", "saladas", "de coco", "integrales"},
         {"170 g", "300 g", "500 g", "1 kg"}, 2000, Botanas},
        {"Papas fritas", {"con sal", "con limón", "adobadas", "con chile", "onduladas"}, {"45 g", "170 g", "340 g"},
         1700, Botanas},
        {"Cacahuates", {"japoneses", "salados", "enchilados", "garapiñados"}, {"100 g", "200 g", "1 kg"}, 1500,
         Botanas},
        {"Chocolate", {"con leche", "amargo", "con almendras", "de mesa", "blanco"}, {"40 g", "100 g", "540 g"},
         1500, Botanas},
        {"Dulce", {"de tamarindo", "de leche", "de cacahuate", "de guayaba", "enchilado"},
         {"20 pzas", "50 pzas", "100 pzas"}, 3500, Botanas},
        {"Detergente", {"en polvo", "para ropa de color", "para ropa delicada", "biodegradable"},
         {"1 kg", "2 kg", "5 kg"}, 4590, Limpieza},
        {"Limpiador", {"multiusos lavanda", "multiusos limón", "de pisos pino", "para baños", "de vidrios",
                       "desengrasante"},
         {"500 ml", "1 L", "2 L", "5 L"}, 2650, Limpieza},
        {"Cloro", {"blanqueador", "en gel", "con aroma"}, {"1 L", "2 L", "3.8 L"}, 1450, Limpieza},
        {"Suavizante", {"de telas", "concentrado", "de telas primavera"}, {"850 ml", "2.8 L", "5 L"}, 3200,
         Limpieza},
        {"Papel higiénico", {"doble hoja", "hoja sencilla", "triple hoja", "ecológico"},
         {"4 rollos", "12 rollos", "24 rollos"}, 3200, Limpieza},
        {"Jabón", {"de tocador", "de tocador de avena", "neutro", "de lavandería", "de glicerina"},
         {"150 g", "3 pzas", "6 pzas"}, 1650, Personal},
        {"Pañuelos", {"desechables", "desechables con aloe", "de bolsillo"}, {"10 pzas", "90 pzas", "100 pzas"},
         1900, Personal},
        {"Pañales", {"etapa 1", "etapa 2", "etapa 3", "etapa 4", "etapa 5"}, {"20 pzas", "40 pzas", "80 pzas"},
         12000, Personal},
        {"Champú", {"para cabello normal", "anticaspa", "para niños", "de manzanilla", "de romero"},
         {"400 ml", "750 ml", "1 L"}, 5800, Personal},
        {"Crema dental", {"con flúor", "blanqueadora", "para niños", "de menta"}, {"75 ml", "100 ml", "150 ml"},
         2990, Personal},
        {"Cuaderno", {"profesional raya", "profesional cuadro chico", "profesional cuadro grande", "italiano raya",
                      "de dibujo", "francés cuadro"},
         {"50 hojas", "100 hojas", "200 hojas"}, 2400, Papeleria},
        {"Bolígrafo", {"tinta azul", "tinta negra", "tinta roja", "punto fino", "retráctil"},
         {"1 pza", "12 pzas", "50 pzas"}, 650, Papeleria},
        {"Lápices", {"de colores", "de grafito núm. 2", "bicolor", "acuarelables"},
         {"6 pzas", "12 pzas", "24 pzas", "36 pzas"}, 2500, Papeleria},
        {"Hojas", {"blancas tamaño carta", "blancas tamaño oficio", "de colores tamaño carta",
                   "recicladas tamaño carta"},
         {"100 pzas", "500 pzas"}, 3000, Papeleria},
        {"Tornillos", {"para madera", "para tablaroca", "para lámina", "de máquina"},
         {"1 pulgada 50 pzas", "2 pulgadas 50 pzas", "3 pulgadas 100 pzas"}, 2900, Ferreteria},
        {"Clavos", {"estándar", "para concreto", "sin cabeza", "galvanizados"}, {"500 g", "1 kg"}, 3200,
         Ferreteria},
        {"Foco LED", {"luz blanca", "luz cálida", "luz de día"}, {"9 W", "12 W", "18 W"}, 3900, Ferreteria},
        {"Pintura", {"vinílica blanca", "vinílica azul cielo", "de esmalte negro", "de esmalte rojo",
                     "para exteriores"},
         {"1 L", "4 L", "19 L"}, 11900, Ferreteria},
        {"Pilas alcalinas", {"AA", "AAA", "C", "D", "9 V"}, {"2 pzas", "4 pzas", "8 pzas"}, 3500, Ferreteria},
    };
    // clang-format on
    return list;
}

// Brands that may follow the kind; about half the descriptions name none.
constexpr std::array<std::string_view, 10> kBrands{
    "La Cañada",   "Don Íñigo", "El Peñón",  "Doña Chela", "Los Álamos",
    "Santa Sofía", "El Güero",  "La Huerta", "Río Bravo",  "Mañanera",
};

constexpr std::size_t kMaxDescription = 60; // productos.descripcion, in characters
constexpr int kMaxProducts = 99'999'999;    // what eight digits of cve_prod can number
// appendProduct writes its values in exactly this column order; the two have to change together.
constexpr std::string_view kProductInsert =
    "INSERT INTO productos (cve_prod, descripcion, precio, cantidad, cve_empresa, cve_prov) VALUES ";

// splitmix64: small, fast, and the same numbers on every platform and library.
class Random {
public:
    // The seed is the whole starting state: two generators with equal seeds return equal
    // sequences.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        // Only the additive step is stored; the mixing below works on a copy. The arithmetic is
        // unsigned, so overflow wraps in a defined way.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A number in [0, n); the bias of the remainder is far below what a catalog notices.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

private:
    std::uint64_t state_;
};

// Characters of UTF-8 text (bytes that do not continue a sequence).
std::size_t characters(std::string_view utf8)
{
    std::size_t count = 0;
    for (const char c : utf8) {
        // Continuation bytes have the top bits 10. The cast keeps the test independent of whether
        // char is signed.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

// Appends 'text' as a quoted SQL literal. Only printable ASCII without quotes
// or backslashes, and the Latin-1 letters written as two-byte UTF-8, may
// appear: anything else is a mistake in the lists above.
void appendLiteral(std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Quotes and backslashes are refused because the text is copied between the quotes
        // unescaped; one of them could end the literal early or alter the next character.
        const bool plain = c >= 0x20 && c < 0x7F && c != '\'' && c != '\\' && c != '"';
        // The lead bytes C2 and C3 cover U+0080 to U+00FF, so "ñ" (C3 B1) passes. A lead byte at
        // the very end of the text has no partner and is rejected.
        const bool latin1Pair =
            (c == 0xC2 || c == 0xC3) && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80;
        if (latin1Pair) {
            // Skips the second byte of the pair, which would fail the plain test if it were
            // examined by itself.
            ++i;
        } else if (!plain) {
            throw std::logic_error("catalog text is not a safe latin1 literal: " + std::string(text));
        }
    }
    out += '\'';
    out += text;
    out += '\'';
}

// Quotes each field, giving ('a','b'). It can write neither numbers nor NULL, which is why product
// rows are assembled separately in appendProduct.
void appendRow(std::string& out, std::initializer_list<std::string_view> fields)
{
    out += '(';
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first)
            out += ',';
        first = false;
        appendLiteral(out, field);
    }
    out += ')';
}

// Pads with zeros on the left: 42 with eight digits becomes 00000042. A longer number is written
// in full. Values must not be negative when padding applies, since the zeros would land before the
// sign.
void appendNumber(std::string& out, std::int64_t value, int minDigits = 1)
{
    // A 64-bit number needs at most 19 digits and a sign, so to_chars cannot run out of room and
    // its error code needs no check.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (auto n = end - digits; n < minDigits; ++n)
        out += '0';
    // to_chars writes no terminating zero, so the digits are appended as a range.
    out.append(digits, end);
}

// The two-digit minimum matters for small remainders: 6205 cents gives 62.05, where unpadded
// digits would read 62.5. Expects an amount that is not negative.
void appendPrice(std::string& out, std::int64_t cents)
{
    appendNumber(out, cents / 100);
    out += '.';
    appendNumber(out, cents % 100, 2);
}

// Joins noun, kind, brand and size with single spaces, as in "Café molido Don Íñigo 500 g". An
// empty brand leaves no double space behind.
std::string description(const Family& family, std::string_view kind, std::string_view brand, std::string_view size)
{
    std::string text;
    text.reserve(80);
    text.append(family.noun).append(" ").append(kind);
    if (!brand.empty())
        text.append(" ").append(brand);
    text.append(" ").append(size);
    return text;
}

// The draws below form a fixed sequence, so their order is part of the generated data. Swapping
// two of them would change this product and those after it for the same seed.
void appendProduct(std::string& out, int number, Random& random)
{
    const auto& list = families();
    const Family& family = list[random.below(list.size())];
    const std::string_view kind = family.kinds[random.below(family.kinds.size())];
    // The index is kept besides the text because the price depends on it.
    const std::size_t sizeIndex = random.below(family.sizes.size());
    const std::string_view size = family.sizes[sizeIndex];
    const bool branded = random.below(2) == 0;
    // The brand is drawn only for branded products, so products use different amounts of the
    // random sequence.
    const std::string_view brand = branded ? kBrands[random.below(kBrands.size())] : std::string_view();

    std::string text = description(family, kind, brand, size);
    // Dropping the brand is the one way to shorten a text. No new draw is made, so an overlong
    // description does not disturb the products that follow.
    if (characters(text) > kMaxDescription)
        text = description(family, kind, {}, size);
    // Still too long without a brand means that a noun, kind and size in the tables do not fit
    // together, so generation stops instead of letting the text be cut.
    if (characters(text) > kMaxDescription) {
        throw std::logic_error("catalog description longer than 60 characters: " + text);
    }

    // Larger sizes cost more; each product strays from its family's price by -20%..+30%.
    const std::int64_t listCents = family.baseCents * (10 + 8 * static_cast<std::int64_t>(sizeIndex)) / 10;
    // below(51) gives 0 to 50, hence 80 to 130 percent. Coffee at 6250 in its third size lists at
    // 6250 * 26 / 10 = 16250; a draw of 25 makes that 105 percent, 17062 after the division drops
    // the fraction, written as 170.62.
    const std::int64_t cents = listCents * (80 + static_cast<std::int64_t>(random.below(51))) / 100;
    // About 6 products in 100 are out of stock; the others hold 1 to 500. The second draw takes
    // place only for products in stock.
    const std::int64_t stock = random.below(100) < 6 ? 0 : 1 + static_cast<std::int64_t>(random.below(500));

    const std::string_view company = kCompanies[random.below(kCompanies.size())].key;
    // One roll of 0 to 99 settles the case: 0 to 2 leaves the supplier NULL, 3 to 77 takes the
    // family's usual one, and 78 to 99 draws from all suppliers, which may hit the usual one
    // again.
    const std::size_t supplierRoll = random.below(100);
    std::string_view supplier; // empty: NULL
    if (supplierRoll >= 3) {
        supplier =
            supplierRoll < 78 ? kSuppliers[family.supplier].key : kSuppliers[random.below(kSuppliers.size())].key;
    }

    // The key is G and eight digits, so product 42 is 'G00000042'. Zero padding makes text order
    // agree with numeric order.
    out += "('G";
    appendNumber(out, number, 8);
    out += "',";
    appendLiteral(out, text);
    out += ',';
    appendPrice(out, cents);
    out += ',';
    appendNumber(out, stock);
    out += ',';
    appendLiteral(out, company);
    out += ',';
    // NULL has to stand without quotes; through appendLiteral it would become a text value.
    if (supplier.empty()) {
        out += "NULL";
    } else {
        appendLiteral(out, supplier);
    }
    out += ')';
}

} // namespace

// Returns owned copies in table order, so callers need not know where the keys are stored.
std::vector<std::string> catalogCompanyKeys()
{
    std::vector<std::string> keys;
    keys.reserve(kCompanies.size());
    for (const auto& c : kCompanies)
        keys.emplace_back(c.key);
    return keys;
}

// Follows the order of kSuppliers, so position 0 holds PRV01, the supplier that Granos stands for.
std::vector<std::string> catalogSupplierKeys()
{
    std::vector<std::string> keys;
    keys.reserve(kSuppliers.size());
    for (const auto& s : kSuppliers)
        keys.emplace_back(s.key);
    return keys;
}

// Returns two statements, companies first, each holding its whole table. They are separate
// strings, so a session without multi-statement support can run them one at a time.
std::vector<std::string> catalogReferencesSql()
{
    std::string companies = "INSERT INTO empresas (cve_empresa, nombre, pais, direccion, rfc) VALUES ";
    for (const Company& c : kCompanies) {
        // The loop has no index, so comparing addresses tells the first entry, which takes no
        // comma before it.
        if (&c != &kCompanies.front())
            companies += ',';
        // The fields must match the column list above in number and order.
        appendRow(companies, {c.key, c.nombre, c.pais, c.direccion, c.rfc});
    }
    std::string suppliers = "INSERT INTO proveedores (cve_prov, nombre, direccion, rfc, detalle) VALUES ";
    for (const Supplier& s : kSuppliers) {
        if (&s != &kSuppliers.front())
            suppliers += ',';
        appendRow(suppliers, {s.key, s.nombre, s.direccion, s.rfc, s.detalle});
    }
    return {companies, suppliers};
}

// Each statement is emitted before the next is built, so memory use depends on rowsPerStatement
// and not on the catalog's size. An exception from emit ends the generation and reaches the
// caller. Zero products is valid and emits nothing.
void forEachCatalogInsert(int products, unsigned seed, int rowsPerStatement,
                          const std::function<void(const std::string&)>& emit)
{
    // Checked before any output. A larger number would need a ninth digit and break the fixed
    // width of the keys.
    if (products < 0 || products > kMaxProducts) {
        throw std::invalid_argument("catalog product count must be between 0 and 99999999");
    }
    if (rowsPerStatement < 1)
        throw std::invalid_argument("catalog rows per statement must be at least 1");

    // One generator serves all statements, so rowsPerStatement changes the grouping but not the
    // products. With an equal seed, a smaller catalog is the beginning of a larger one.
    Random random(seed);
    std::string statement;
    int number = 1;
    while (number <= products) {
        // Overwrites the previous statement in the same buffer, so a callback that wants to keep
        // the text must copy it.
        statement.assign(kProductInsert);
        // With 2500 products and 1000 rows, the statements end at 1000, 2000 and 2500. Comparing
        // the difference first avoids integer overflow when rowsPerStatement is very large.
        const int last = products - number < rowsPerStatement ? products : number + rowsPerStatement - 1;
        for (; number <= last; ++number) {
            // number is the product's key as well as the loop counter; it runs on across
            // statements, so keys have no gaps or repeats.
            appendProduct(statement, number, random);
            if (number < last)
                statement += ',';
        }
        emit(statement);
    }
}

// Collects copies of all statements and so holds the whole catalog in memory; forEachCatalogInsert
// avoids that for large ones.
std::vector<std::string> catalogInserts(int products, unsigned seed, int rowsPerStatement)
{
    std::vector<std::string> statements;
    forEachCatalogInsert(products, seed, rowsPerStatement,
                         [&statements](const std::string& s) { statements.push_back(s); });
    return statements;
}

} // namespace nubora::bench
