// A control's subscription to the notices of one DataSource. The control
// names the notices it handles; setting another source drops every
// connection to the one before, and a source that goes away drops them too.
#pragma once

#include "datasource.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace nubora::widgets {

struct SourceHandlers {
    // The dataset was set, swapped or its rows replaced (open, close,
    // refresh, post, delete).
    std::function<void()> rowsReplaced = {};
    std::function<void()> currentRowChanged = {};
    std::function<void()> stateChanged = {};
    std::function<void(const data::Field*)> fieldChanged = {};
    std::function<void(const data::Field*)> focusRequested = {};
    // A pending row is about to be posted: assign typed text now.
    std::function<void()> updatingRecord = {};
    // The source itself was destroyed.
    std::function<void()> sourceDestroyed = {};
};

class SourceSubscription {
public:
    // The handlers run in 'context', and stop with it.
    SourceSubscription(QObject* context, SourceHandlers handlers);
    ~SourceSubscription();
    SourceSubscription(const SourceSubscription&) = delete;
    SourceSubscription& operator=(const SourceSubscription&) = delete;

    // Subscribes to 'source' (nullptr: none). False when it is the one
    // already subscribed to: nothing changes then.
    bool setSource(data::DataSource* source);
    data::DataSource* source() const { return source_; }
    // The source's dataset, open or not; nullptr without one.
    data::Dataset* dataset() const;
    // The source's dataset while it is open; nullptr otherwise.
    data::Dataset* openDataset() const;

private:
    void drop();

    QObject* context_;
    SourceHandlers handlers_;
    QPointer<data::DataSource> source_;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace nubora::widgets
