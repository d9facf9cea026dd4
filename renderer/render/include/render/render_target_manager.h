// Stable GPU objects for console framebuffers: one render target per key, with
// temporary substitutes, and the device framebuffers drawn into for a pairing
// of a colour and a depth target. Each cache belongs to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "render/render_target.h"

namespace Prism {

class RenderTargetManager {
public:
    RenderTarget* get(const RenderTargetKey& key, bool ignoreOverrides = false);
    // Replaces an earlier override for the key without releasing it.
    void setOverride(const RenderTargetKey& key, RenderTarget* target);
    void removeOverride(const RenderTargetKey& key);
    // Overrides are not owned and stay.
    void destroyAll();
    // For targets created from now on.
    void setMultisampling(const RenderMultisampling& value) { multisampling = value; }
    void setUsesHDR(bool value) { usesHDR = value; }

    // Keyed by the key's hash: two keys with equal hashes name one target.
    std::unordered_map<uint64_t, std::unique_ptr<RenderTarget>> targets;
    std::unordered_map<uint64_t, RenderTarget*> overrides;
    RenderMultisampling multisampling;
    bool usesHDR = false;
};

// The key of one pairing, built by the caller.
struct RenderFramebufferKey {
    RenderTargetKey colorTargetKey;
    RenderTargetKey depthTargetKey;
    uint32_t interpolationTarget = 0;

    uint64_t hash() const;
};
static_assert(sizeof(RenderFramebufferKey) == 36);

struct RenderFramebufferStorage {
    RenderFramebufferKey key;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    // Absent without a depth target.
    std::unique_ptr<RenderFramebuffer> readOnlyDepthFramebuffer;
    uint64_t colorTargetRevision = 0;
    uint64_t depthTargetRevision = 0;
};

class RenderFramebufferManager {
public:
    explicit RenderFramebufferManager(RenderDevice* device) : device(device) {}

    // An entry is built from the targets on first use and returned unchanged
    // afterwards, whatever targets are passed.
    RenderFramebufferStorage& get(const RenderFramebufferKey& key, RenderTarget* colorTarget, RenderTarget* depthTarget);
    void destroyAllWithRenderTarget(const RenderTarget* target);
    void destroyAll();

    RenderDevice* device = nullptr;
    std::unordered_map<uint64_t, RenderFramebufferStorage> entries;
};

} // namespace Prism
