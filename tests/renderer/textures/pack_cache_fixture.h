// A texture cache on the recording device with packs the tests write: pack
// folders, database files, cached textures to replace, and waits for what
// the upload and stream threads do.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "hang_guard.h"
#include "pack_fixture.h"
#include "recording_device.h"
#include "replacement_images.h"
#include "textures/texture_cache.h"

namespace zbc::test {

struct PackEntry {
    std::string path;
    uint64_t hash = 0;
    std::string operation{}; // empty: "auto"
    std::string shift{};     // empty: "auto"
};

// The "prism.json" of the entries, with the given configuration members.
inline std::string packDatabase(const std::vector<PackEntry>& entries, const std::string& configuration = "") {
    std::ostringstream json;
    json << "{";
    if (!configuration.empty()) {
        json << "\"configuration\":{" << configuration << "},";
    }
    json << "\"textures\":[";
    for (size_t i = 0; i < entries.size(); i++) {
        const PackEntry& entry = entries[i];
        json << (i == 0 ? "" : ",") << "{\"path\":\"" << entry.path << "\",\"hashes\":{\"prism\":\""
             << Prism::ReplacementDatabase::hashToString(entry.hash) << "\"}";
        if (!entry.operation.empty()) {
            json << ",\"operation\":\"" << entry.operation << "\"";
        }
        if (!entry.shift.empty()) {
            json << ",\"shift\":\"" << entry.shift << "\"";
        }
        json << "}";
    }
    json << "]}";
    return json.str();
}

class PackCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        device.capabilities.maxTextureSize = 4096;
        directWorker = std::make_unique<Prism::RenderWorker>(&device, "Texture Direct", Prism::RenderCommandListType::DIRECT);
        copyWorker = std::make_unique<Prism::RenderWorker>(&device, "Texture Copy", Prism::RenderCommandListType::COPY);
        cache = std::make_unique<Prism::TextureCache>(directWorker.get(), copyWorker.get(), 1, &library);
        cache->setPoolLimit(UINT64_MAX);
        for (size_t i = 0; i < tmem.size(); i++) {
            tmem[i] = uint8_t(i * 13 + 1);
        }
    }

    void TearDown() override { cache.reset(); }

    void queue(uint64_t hash, uint32_t width = 8, uint32_t height = 8, bool decode = true) {
        cache->queueGPUUploadTMEM(hash, 1, tmem.data(), int32_t(tmem.size()), width, height, 0, tile, decode);
    }

    // The replacement the texture map holds for the hash, or null.
    Prism::Texture* replacementOf(uint64_t hash) {
        std::lock_guard<std::mutex> lock(cache->textureMapMutex);
        const auto found = cache->textureMap.hashMap.find(hash);
        return found == cache->textureMap.hashMap.end() ? nullptr : cache->textureMap.replacements[found->second];
    }

    // Waits for something the cache's threads do at their own pace; a cache
    // that never gets there fails the test rather than hanging it.
    void waitUntil(const std::function<bool()>& done) { ASSERT_TRUE(eventually(done)); }

    RecordingLog log;
    RecordingDevice device{&log};
    std::unique_ptr<Prism::RenderWorker> directWorker;
    std::unique_ptr<Prism::RenderWorker> copyWorker;
    Prism::ShaderLibrary library{false, false};
    std::unique_ptr<Prism::TextureCache> cache;
    std::array<uint8_t, 4096> tmem{};
    Prism::TileDescriptor tile{};
};

} // namespace zbc::test
