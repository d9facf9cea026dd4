// The Timer Thread's set of armed timers, ordered by due count, then by guest
// address.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "oslayer/guest_records.h"

namespace oslayer {

class TimerSet {
public:
    struct Entry {
        uint64_t value;
        GuestAddress timer;
        auto operator<=>(const Entry&) const = default;
    };

    // Arms the timer at value. The set keys each timer on the value it was
    // armed with, so re-arming a timer that is still armed replaces its entry
    // instead of leaving a stale one out of order.
    void insert(GuestAddress timer, uint64_t value);
    void erase(GuestAddress timer);
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    std::optional<Entry> first() const;
    Entry take_first();

private:
    std::set<Entry> entries_;
    std::map<GuestAddress, uint64_t> armed_values_;
};

} // namespace oslayer
