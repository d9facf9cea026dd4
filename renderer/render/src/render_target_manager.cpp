#include "render/render_target_manager.h"

#include <xxhash.h>

namespace Prism {

RenderTarget* RenderTargetManager::get(const RenderTargetKey& key, bool ignoreOverrides) {
    uint64_t hash = key.hash();
    if (!ignoreOverrides) {
        auto found = overrides.find(hash);
        if (found != overrides.end()) {
            return found->second;
        }
    }
    std::unique_ptr<RenderTarget>& target = targets[hash];
    if (target == nullptr) {
        target = std::make_unique<RenderTarget>(key.address, key.usage, multisampling, usesHDR);
    }
    return target.get();
}

void RenderTargetManager::setOverride(const RenderTargetKey& key, RenderTarget* target) {
    overrides[key.hash()] = target;
}

void RenderTargetManager::removeOverride(const RenderTargetKey& key) {
    overrides.erase(key.hash());
}

void RenderTargetManager::destroyAll() {
    targets.clear();
}

uint64_t RenderFramebufferKey::hash() const {
    return XXH3_64bits(this, sizeof(RenderFramebufferKey));
}

RenderFramebufferStorage& RenderFramebufferManager::get(const RenderFramebufferKey& key, RenderTarget* colorTarget,
                                                        RenderTarget* depthTarget) {
    RenderFramebufferStorage& entry = entries[key.hash()];
    if (entry.colorTarget != nullptr || entry.depthTarget != nullptr) {
        return entry;
    }
    entry.key = key;
    entry.colorTarget = colorTarget;
    entry.depthTarget = depthTarget;
    entry.colorTargetRevision = colorTarget != nullptr ? colorTarget->textureRevision : 0;
    entry.depthTargetRevision = depthTarget != nullptr ? depthTarget->textureRevision : 0;

    const RenderTexture* colors[] = {colorTarget != nullptr ? colorTarget->texture.get() : nullptr};
    RenderFramebufferDesc desc;
    desc.colorAttachments = colorTarget != nullptr ? colors : nullptr;
    desc.colorAttachmentsCount = colorTarget != nullptr ? 1 : 0;
    desc.depthAttachment = depthTarget != nullptr ? depthTarget->texture.get() : nullptr;
    desc.depthAttachmentReadOnly = false;
    entry.framebuffer = device->createFramebuffer(desc);
    if (desc.depthAttachment != nullptr) {
        desc.depthAttachmentReadOnly = true;
        entry.readOnlyDepthFramebuffer = device->createFramebuffer(desc);
    }
    return entry;
}

void RenderFramebufferManager::destroyAllWithRenderTarget(const RenderTarget* target) {
    std::erase_if(entries, [target](const auto& item) {
        return item.second.colorTarget == target || item.second.depthTarget == target;
    });
}

void RenderFramebufferManager::destroyAll() {
    entries.clear();
}

} // namespace Prism
