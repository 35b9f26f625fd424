#pragma once

#include <QObject>
#include <QPointer>

// Points a chart's `source` at `next`: the chart leaves the old source's signals and takes each
// of `changes` (signals) of the new one to `refresh`. False when `next` was its source already.
template <typename Source, typename Item, typename... Signals>
bool followSource(QPointer<Source>& source, Source* next, Item* item, void (Item::*refresh)(),
                  Signals... changes) {
    if (source == next)
        return false;
    if (source)
        QObject::disconnect(source, nullptr, item, nullptr);
    source = next;
    if (source)
        (QObject::connect(source.data(), changes, item, refresh), ...);
    return true;
}
