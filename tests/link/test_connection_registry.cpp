// The rules of the connection list and the selection, without a page or a worker.
#include "link/connection_registry.h"
#include "link/protocol.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Exercises the ConnectionRegistry functions directly, on lists and a cache that the test itself
// holds. A button position becomes an id to select, a line of worker text becomes an event, and an
// event changes the id and address lists together. Device records are swapped through a cache
// keyed by connection id as the selection moves, and dropped when a connection ends. Throughout,
// std::nullopt means the selection stays as it is, while id 0 means that no connection is
// selected.
struct SelectionCase {
    const char* name;
    int position;
    std::optional<qint64> selects;
};
void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.name;
}

class SelectionFor : public testing::TestWithParam<SelectionCase> {};

// The buttons of three connections, 4 7 9, with 4 selected.
TEST_P(SelectionFor, OnlyAnotherExistingButtonChangesTheSelection) {
    // Built longer and shortened, so the slot after the last id still holds a stale id (12):
    // a position one past the end that were read would select it.
    QList<qint64> ids{4, 7, 9, 12};
    ids.removeLast();
    // The last argument is the id now selected. Position 1 reads ids[1] = 7, which differs from 4
    // and is returned; position 0 reads 4 itself, so nothing changes.
    EXPECT_EQ(ConnectionRegistry::selectionFor(GetParam().position, ids, 4), GetParam().selects);
}

INSTANTIATE_TEST_SUITE_P(Buttons, SelectionFor,
                         testing::Values(SelectionCase{"Second", 1, 7}, SelectionCase{"Third", 2, 9},
                                         SelectionCase{"TheSelectedOne", 0, std::nullopt},
                                         SelectionCase{"OnePastTheLast", 3, std::nullopt},
                                         SelectionCase{"FarBeyond", 7, std::nullopt},
                                         SelectionCase{"Negative", -1, std::nullopt}),
                         PrintedName());

TEST(SelectionFor, NoConnectionsNoButtons) {
    EXPECT_EQ(ConnectionRegistry::selectionFor(0, {}, 0), std::nullopt);
}

TEST(ConnectionEvents, ParseSplitsAtTheLastColon) {
    // Once the kind is taken off, "::1:5000:17" remains. An IPv6 address has colons of its own, so
    // only the last one can mark off the id 17.
    const auto event = ConnectionRegistry::parseEvent(QStringLiteral("disconnected:::1:5000:17"));
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->kind, ConnectionEvent::Kind::Disconnected);
    EXPECT_EQ(event->id, 17);
    EXPECT_EQ(event->address, QStringLiteral("::1:5000"));
    EXPECT_EQ(ConnectionRegistry::parseEvent(QStringLiteral("connected:nocolon")), std::nullopt);
    EXPECT_EQ(ConnectionRegistry::parseEvent(QStringLiteral("Server started on port 9292")), std::nullopt);
    // Text without an id part is merely no event, but an id that is there and is not a number
    // throws.
    EXPECT_THROW(ConnectionRegistry::parseEvent(QStringLiteral("connected:1.2.3.4:5:x1")), ProtocolError);
}

TEST(ConnectionEvents, ApplyKeepsTheListsParallelAndSaysWhenTheSelectionMoves) {
    QList<qint64> ids;
    QStringList addresses;
    const auto event = [](ConnectionEvent::Kind kind, qint64 id) {
        // The address is built from the id, so a list that lost the wrong entry shows up in the
        // comparison.
        return ConnectionEvent{kind, id, QStringLiteral("10.0.0.%1:4000").arg(id)};
    };
    using K = ConnectionEvent::Kind;
    // With nothing selected (0), the first connection to arrive becomes the selection; later
    // arrivals leave it alone.
    EXPECT_EQ(ConnectionRegistry::apply(event(K::Connected, 1), ids, addresses, 0), 1);
    EXPECT_EQ(ConnectionRegistry::apply(event(K::Connected, 2), ids, addresses, 1), std::nullopt);
    EXPECT_EQ(ConnectionRegistry::apply(event(K::Connected, 3), ids, addresses, 1), std::nullopt);
    EXPECT_EQ(ConnectionRegistry::apply(event(K::Disconnected, 2), ids, addresses, 1), std::nullopt);
    EXPECT_EQ(ids, (QList<qint64>{1, 3}));
    EXPECT_EQ(addresses, (QStringList{"10.0.0.1:4000", "10.0.0.3:4000"}));
    // The selected connection 1 ends and 3 is what remains, so 3 takes over. When 3 ends too, the
    // answer is 0 and not std::nullopt, because the selection does move, to none.
    EXPECT_EQ(ConnectionRegistry::apply(event(K::Disconnected, 1), ids, addresses, 1), 3);
    EXPECT_EQ(ConnectionRegistry::apply(event(K::Disconnected, 3), ids, addresses, 3), 0);
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_TRUE(addresses.isEmpty());
}

TEST(ConnectionEvents, SwitchRecordCachesTheCurrentAndRestoresTheTarget) {
    DeviceClass device;
    device.serialNumber = 501;
    QMap<qint64, DeviceClass> cache;
    qint64 selected = 1;
    // The record with 501 is stored under the old id 1 before the selection becomes 2. Nothing is
    // cached for 2 yet, so the device starts from defaults.
    ConnectionRegistry::switchRecord(selected, 2, device, cache);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(device, DeviceClass{});
    EXPECT_EQ(cache.value(1).serialNumber, 501);
    device.serialNumber = 702;
    ConnectionRegistry::switchRecord(selected, 1, device, cache);
    EXPECT_EQ(device.serialNumber, 501);
    EXPECT_EQ(cache.value(2).serialNumber, 702);

    // No selection is no connection: what was learnt while none was selected is not kept for
    // the next time none is.
    ConnectionRegistry::switchRecord(selected, 0, device, cache);
    EXPECT_EQ(device, DeviceClass{});
    device.serialNumber = 900;
    ConnectionRegistry::switchRecord(selected, 0, device, cache);
    EXPECT_EQ(device, DeviceClass{});
    EXPECT_EQ(cache.keys(), (QList<qint64>{1, 2}));
}

TEST(ConnectionEvents, AnEndedConnectionLeavesTheCache) {
    QMap<qint64, DeviceClass> cache{{1, DeviceClass{}}, {2, DeviceClass{}}};
    using K = ConnectionEvent::Kind;
    ConnectionRegistry::forget(ConnectionEvent{K::Connected, 1, QStringLiteral("10.0.0.1:4000")}, cache);
    EXPECT_EQ(cache.keys(), (QList<qint64>{1, 2}));
    ConnectionRegistry::forget(ConnectionEvent{K::Disconnected, 1, QStringLiteral("10.0.0.1:4000")}, cache);
    // Id 7 was never cached; forgetting it changes nothing.
    ConnectionRegistry::forget(ConnectionEvent{K::Disconnected, 7, QStringLiteral("10.0.0.7:4000")}, cache);
    EXPECT_EQ(cache.keys(), (QList<qint64>{2}));
}

} // namespace
