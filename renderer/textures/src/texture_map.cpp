#include "textures/texture_map.h"

#include <algorithm>
#include <cstdio>

namespace Prism {

namespace {
constexpr std::array<float, 2> IdentityScale = {1.0f, 1.0f};
}

TextureMap::~TextureMap() {
    for (Texture* texture : textures) {
        delete texture;
    }
    for (Texture* texture : evictedTextures) {
        delete texture;
    }
}

void TextureMap::add(uint64_t hash, uint64_t creationFrame, Texture* texture) {
    if (freeIndices.empty() && textures.size() >= indexLimit) {
        if (!fullReported) {
            fprintf(stderr, "[WARN] The texture cache holds %u textures, as many as can be bound; newer textures wait "
                            "until older ones are evicted.\n",
                    indexLimit);
            fullReported = true;
        }
        // Deleted with the evicted ones, once no frame holds the cache.
        evictedTextures.push_back(texture);
        refusedHashes.push_back(hash);
        return;
    }
    uint32_t index;
    if (!freeIndices.empty()) {
        index = freeIndices.back();
        freeIndices.pop_back();
    } else {
        index = uint32_t(textures.size());
        textures.push_back(nullptr);
        textureDimensions.push_back({0.0f, 0.0f, 0.0f});
        replacements.push_back(nullptr);
        replacementDimensions.push_back({0.0f, 0.0f, 0.0f});
        replacementHalfShift.push_back(false);
        replacementReferenced.push_back(false);
        textureScales.push_back(IdentityScale);
        hashes.push_back(0);
        versions.push_back(0);
        creationFrames.push_back(0);
        useListIterators.push_back(useList.end());
    }

    hashMap[hash] = index;
    textures[index] = texture;
    textureDimensions[index] = {float(texture->width), float(texture->height), 1.0f};
    replacements[index] = nullptr;
    replacementHalfShift[index] = false;
    replacementReferenced[index] = false;
    textureScales[index] = IdentityScale;
    hashes[index] = hash;
    creationFrames[index] = creationFrame;
    versions[index]++;
    globalVersion++;

    useList.push_front({index, creationFrame});
    useListIterators[index] = useList.begin();
}

void TextureMap::setReplacement(uint64_t hash, Texture* replacement, bool halfShift, bool referenced) {
    auto found = hashMap.find(hash);
    if (found == hashMap.end()) {
        return;
    }

    const uint32_t index = found->second;
    if (replacements[index] == replacement) {
        replacementHalfShift[index] = halfShift;
        return;
    }

    if (replacements[index] != nullptr && replacementReferenced[index]) {
        replacementMap.removeReference(replacements[index]);
    }

    // A reference is taken exactly on a pooled texture, whatever the check
    // asked: the entry's operation can change after its texture was loaded,
    // and a pooled texture that a slot holds must never be evicted, while a
    // preloaded or low-mip one has no pool record to count on.
    referenced = replacementMap.isPooled(replacement);
    replacements[index] = replacement;
    replacementHalfShift[index] = halfShift;
    replacementReferenced[index] = referenced;
    const Texture* native = textures[index];
    textureScales[index] = {float(replacement->width) / float(native->width),
                            float(replacement->height) / float(native->height)};
    replacementDimensions[index] = {float(replacement->width), float(replacement->height), float(replacement->mipmaps)};
    versions[index]++;
    globalVersion++;

    if (referenced) {
        replacementMap.addReference(replacement);
    }
}

void TextureMap::clearReplacements() {
    for (size_t i = 0; i < replacements.size(); i++) {
        if (replacements[i] != nullptr) {
            replacements[i] = nullptr;
            replacementHalfShift[i] = false;
            replacementReferenced[i] = false;
            versions[i]++;
        }
    }
    globalVersion++;
}

bool TextureMap::useTexture(uint64_t hash, uint64_t submissionFrame, uint32_t& textureIndex,
                            std::array<float, 2>& textureScale, std::array<float, 3>& outDimensions,
                            bool& textureReplaced, bool& hasMipmaps, bool& halfShift) {
    textureScale = IdentityScale;
    hasMipmaps = false;
    halfShift = false;

    auto found = hashMap.find(hash);
    if (found == hashMap.end()) {
        textureIndex = 0;
        return false;
    }

    const uint32_t index = found->second;
    textureIndex = index;
    const Texture* replacement = replacements[index];
    if (replacementsEnabled.load(std::memory_order_relaxed) && replacement != nullptr) {
        textureReplaced = true;
        textureScale = textureScales[index];
        outDimensions = replacementDimensions[index];
        hasMipmaps = replacement->mipmaps > 1;
        halfShift = replacementHalfShift[index];
    } else {
        textureReplaced = false;
        outDimensions = textureDimensions[index];
    }

    markUsed(index, submissionFrame);
    return true;
}

bool TextureMap::useTextureIndex(uint64_t hash, uint64_t submissionFrame, uint32_t& textureIndex) {
    auto found = hashMap.find(hash);
    if (found == hashMap.end()) {
        textureIndex = 0;
        return false;
    }

    textureIndex = found->second;
    markUsed(textureIndex, submissionFrame);
    return true;
}

Texture* TextureMap::getTexture(uint32_t index) const { return index < textures.size() ? textures[index] : nullptr; }

void TextureMap::markUsed(uint32_t index, uint64_t frame) {
    // A texture sampled every frame moves its own node to the front, so a
    // steady frame allocates none.
    if (useListIterators[index] != useList.end()) {
        useList.splice(useList.begin(), useList, useListIterators[index]);
        useList.front().frame = frame;
        return;
    }
    useList.push_front({index, frame});
    useListIterators[index] = useList.begin();
}

bool TextureMap::evict(uint64_t submissionFrame, std::vector<uint64_t>& evictedHashes) {
    evictedHashes.clear();
    evictedHashes.insert(evictedHashes.end(), refusedHashes.begin(), refusedHashes.end());
    refusedHashes.clear();

    // From the least recently used end. A node evicted leaves the list, and
    // `next` stays at the newer node after it.
    auto next = useList.end();
    while (next != useList.begin()) {
        auto node = std::prev(next);
        const uint32_t index = node->index;
        const uint64_t lastUse = node->frame;
        const uint64_t age = submissionFrame - lastUse;
        // A wrapped difference is as good as a long life.
        const uint64_t lived = lastUse - creationFrames[index];
        const uint64_t threshold = std::clamp(lived, MinimumEvictionAge, MaximumEvictionAge);
        if (age >= threshold) {
            evictIndex(index, evictedHashes);
        } else if (age == 0) {
            // Every newer node was used in this frame too.
            break;
        } else {
            next = node;
        }
    }

    return !evictedHashes.empty();
}

void TextureMap::evictIndex(uint32_t index, std::vector<uint64_t>& evictedHashes) {
    evictedTextures.push_back(textures[index]);
    textures[index] = nullptr;
    textureScales[index] = IdentityScale;
    const uint64_t hash = hashes[index];
    hashes[index] = 0;
    creationFrames[index] = 0;
    freeIndices.push_back(index);
    useList.erase(useListIterators[index]);
    useListIterators[index] = useList.end();
    hashMap.erase(hash);
    evictedHashes.push_back(hash);
    if (replacementReferenced[index] && replacements[index] != nullptr) {
        replacementMap.removeReference(replacements[index]);
    }
    replacements[index] = nullptr;
    replacementHalfShift[index] = false;
    replacementReferenced[index] = false;
}

} // namespace Prism
