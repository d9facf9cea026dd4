#include "oslayer/timer_set.h"

namespace oslayer {

void TimerSet::insert(GuestAddress timer, uint64_t value) {
    auto armed = armed_values_.find(timer);
    if (armed != armed_values_.end()) {
        entries_.erase({armed->second, timer});
        armed->second = value;
    } else {
        armed_values_.emplace(timer, value);
    }
    entries_.insert({value, timer});
}

void TimerSet::erase(GuestAddress timer) {
    auto armed = armed_values_.find(timer);
    if (armed == armed_values_.end()) {
        return;
    }
    entries_.erase({armed->second, timer});
    armed_values_.erase(armed);
}

std::optional<TimerSet::Entry> TimerSet::first() const {
    if (entries_.empty()) {
        return std::nullopt;
    }
    return *entries_.begin();
}

TimerSet::Entry TimerSet::take_first() {
    Entry first = *entries_.begin();
    entries_.erase(entries_.begin());
    armed_values_.erase(first.timer);
    return first;
}

} // namespace oslayer
