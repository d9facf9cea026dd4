#include "app/present_probe.h"

#include <atomic>

namespace Prism {

namespace {
std::atomic<const PresentProbe*> presentProbe{nullptr};
} // namespace

void setPresentProbe(const PresentProbe* probe) { presentProbe = probe; }

const PresentProbe* getPresentProbe() { return presentProbe.load(std::memory_order_relaxed); }

} // namespace Prism
