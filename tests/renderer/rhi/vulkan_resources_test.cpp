// Buffers, textures, views and pools on the machine's driver.
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "recomp/program_end.h"
#include "rhi/vulkan_resources.h"
#include "rhi/vulkan_translation.h"
#include "vulkan_fixture.h"

namespace {

using namespace Prism;
using zbc::test::VulkanTest;

VkMemoryPropertyFlags memoryFlags(const VulkanDevice* device, const gpumemory::AllocationInfo& info) {
    return device->allocator->memoryProperties().memoryTypes[info.memoryType].propertyFlags;
}

constexpr VkMemoryPropertyFlags HostVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

RenderBufferDesc bufferDesc(uint64_t size, RenderHeapType heap, uint32_t flags = 0, bool committed = false) {
    RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = heap;
    desc.flags = flags;
    desc.committed = committed;
    return desc;
}

RenderTextureDesc textureDesc(RenderTextureDimension dimension, uint32_t width, uint32_t height, uint16_t depth, uint16_t mipLevels,
                              RenderFormat format, uint32_t flags = 0) {
    RenderTextureDesc desc;
    desc.dimension = dimension;
    desc.width = width;
    desc.height = height;
    desc.depth = depth;
    desc.mipLevels = mipLevels;
    desc.format = format;
    desc.flags = flags;
    return desc;
}

VulkanBuffer& asVulkan(const std::unique_ptr<RenderBuffer>& buffer) {
    return *static_cast<VulkanBuffer*>(buffer.get());
}

VulkanTexture& asVulkan(const std::unique_ptr<RenderTexture>& texture) {
    return *static_cast<VulkanTexture*>(texture.get());
}

TEST_F(VulkanTest, UploadBufferMapsToOnePointerWhileMapsNest) {
    auto buffer = device->createBuffer(bufferDesc(256, RenderHeapType::UPLOAD, RenderBufferFlag::CONSTANT));
    ASSERT_NE(asVulkan(buffer).vk, VK_NULL_HANDLE);
    EXPECT_EQ(memoryFlags(vulkan, asVulkan(buffer).allocationInfo) & HostVisible, HostVisible);
    EXPECT_EQ(asVulkan(buffer).barrierStages, 0u);

    void* first = buffer->map();
    void* second = buffer->map();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    buffer->unmap();
    memset(first, 0x5A, 256);
    buffer->unmap();
    EXPECT_EQ(buffer->map(), first);
    buffer->unmap();
}

TEST_F(VulkanTest, ReadbackBufferReturnsWhatACopyWrote) {
    constexpr uint64_t size = 4096;
    auto upload = device->createBuffer(bufferDesc(size, RenderHeapType::UPLOAD));
    auto onDevice = device->createBuffer(bufferDesc(size, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE));
    auto readback = device->createBuffer(bufferDesc(size, RenderHeapType::READBACK));
    EXPECT_EQ(memoryFlags(vulkan, asVulkan(readback).allocationInfo) & HostVisible, HostVisible);

    auto* source = static_cast<uint32_t*>(upload->map());
    for (uint32_t i = 0; i < size / 4; ++i) {
        source[i] = i * 2654435761u;
    }
    upload->unmap();

    runCommands([&](VkCommandBuffer commands) {
        VkBufferCopy region{0, 0, size};
        vkCmdCopyBuffer(commands, asVulkan(upload).vk, asVulkan(onDevice).vk, 1, &region);
        VkMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
        vkCmdCopyBuffer(commands, asVulkan(onDevice).vk, asVulkan(readback).vk, 1, &region);
        barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
    });

    const auto* result = static_cast<const uint32_t*>(readback->map());
    ASSERT_NE(result, nullptr);
    for (uint32_t i = 0; i < size / 4; ++i) {
        ASSERT_EQ(result[i], i * 2654435761u) << "word " << i;
    }
    readback->unmap();
}

TEST_F(VulkanTest, SmallBuffersShareABlockWhileACommittedOneHasItsOwn) {
    auto first = device->createBuffer(bufferDesc(1024, RenderHeapType::DEFAULT, RenderBufferFlag::VERTEX));
    auto second = device->createBuffer(bufferDesc(1024, RenderHeapType::DEFAULT, RenderBufferFlag::VERTEX));
    auto committed = device->createBuffer(bufferDesc(1024, RenderHeapType::DEFAULT, RenderBufferFlag::VERTEX, true));
    const gpumemory::AllocationInfo& a = asVulkan(first).allocationInfo;
    const gpumemory::AllocationInfo& b = asVulkan(second).allocationInfo;
    const gpumemory::AllocationInfo& own = asVulkan(committed).allocationInfo;
    EXPECT_EQ(a.deviceMemory, b.deviceMemory);
    EXPECT_GE(b.offset >= a.offset ? b.offset - a.offset : a.offset - b.offset, 1024u);
    EXPECT_NE(own.deviceMemory, a.deviceMemory);
    EXPECT_EQ(own.offset, 0u);
}

TEST_F(VulkanTest, MappingAFailedBufferGivesNull) {
    testing::internal::CaptureStderr();
    auto buffer = device->createBuffer(bufferDesc(0, RenderHeapType::UPLOAD));
    EXPECT_EQ(asVulkan(buffer).vk, VK_NULL_HANDLE);
    EXPECT_EQ(buffer->map(), nullptr);
    buffer->unmap();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vkCreateBuffer failed with error code 0xFFFFFFFD.\n"
              "vmaMapMemory failed with error code 0xFFFFFFFB.\n");
}

struct RefusedTexture {
    const char* name;
    uint32_t width;
    uint32_t height;
    uint16_t depth;
    uint16_t mipLevels;
};

class RefusedTextureTest : public VulkanTest, public ::testing::WithParamInterface<RefusedTexture> {};

TEST_P(RefusedTextureTest, ReportsInitialisationFailedAndHasNoImage) {
    const RefusedTexture& size = GetParam();
    testing::internal::CaptureStderr();
    auto texture = device->createTexture(textureDesc(RenderTextureDimension::TEXTURE_2D, size.width, size.height, size.depth,
                                                     size.mipLevels, RenderFormat::R8G8B8A8_UNORM));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vmaCreateImage failed with error code 0xFFFFFFFD.\n");
    EXPECT_EQ(asVulkan(texture).vk, VK_NULL_HANDLE);
    EXPECT_EQ(asVulkan(texture).imageView, VK_NULL_HANDLE);
}

INSTANTIATE_TEST_SUITE_P(EmptyTextures, RefusedTextureTest,
                         ::testing::Values(RefusedTexture{"NoMipLevels", 16, 16, 1, 0}, RefusedTexture{"NoWidth", 0, 16, 1, 1},
                                           RefusedTexture{"NoHeight", 16, 0, 1, 1}, RefusedTexture{"NoDepth", 16, 16, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VulkanTest, TexturesOfEveryDimensionGetADefaultView) {
    const RenderTextureDesc descs[] = {
        textureDesc(RenderTextureDimension::TEXTURE_1D, 64, 1, 1, 1, RenderFormat::R8G8B8A8_UNORM),
        textureDesc(RenderTextureDimension::TEXTURE_2D, 64, 32, 1, 3, RenderFormat::R16G16B16A16_FLOAT, RenderTextureFlag::RENDER_TARGET),
        textureDesc(RenderTextureDimension::TEXTURE_2D, 64, 32, 1, 1, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET),
        textureDesc(RenderTextureDimension::TEXTURE_2D, 64, 32, 1, 1, RenderFormat::R32_UINT, RenderTextureFlag::STORAGE),
        textureDesc(RenderTextureDimension::TEXTURE_3D, 16, 16, 4, 1, RenderFormat::R8_UNORM),
    };
    for (const RenderTextureDesc& desc : descs) {
        auto texture = device->createTexture(desc);
        const VulkanTexture& vk = asVulkan(texture);
        EXPECT_NE(vk.vk, VK_NULL_HANDLE);
        EXPECT_NE(vk.imageView, VK_NULL_HANDLE);
        EXPECT_TRUE(vk.ownership);
        EXPECT_EQ(vk.textureLayout, RenderTextureLayout::UNKNOWN);
        EXPECT_EQ(vk.imageFormat, toVk(desc.format));
        EXPECT_EQ(vk.imageSubresourceRange.levelCount, desc.mipLevels);
        VkImageAspectFlags aspect = (desc.flags & RenderTextureFlag::DEPTH_TARGET) != 0 ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
        EXPECT_EQ(vk.imageSubresourceRange.aspectMask, aspect);
    }
}

TEST_F(VulkanTest, TextureViewsOfEveryKind) {
    auto colour = device->createTexture(
        textureDesc(RenderTextureDimension::TEXTURE_2D, 64, 64, 1, 4, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    auto depth = device->createTexture(
        textureDesc(RenderTextureDimension::TEXTURE_2D, 64, 64, 1, 1, RenderFormat::D16_UNORM, RenderTextureFlag::DEPTH_TARGET));
    auto line = device->createTexture(textureDesc(RenderTextureDimension::TEXTURE_1D, 64, 1, 1, 1, RenderFormat::R32_FLOAT));
    auto volume = device->createTexture(textureDesc(RenderTextureDimension::TEXTURE_3D, 8, 8, 8, 1, RenderFormat::R16_UINT));

    RenderTextureViewDesc thirdLevel;
    thirdLevel.format = RenderFormat::R8G8B8A8_UNORM;
    thirdLevel.dimension = RenderTextureViewDimension::TEXTURE_2D;
    thirdLevel.mipSlice = 2;
    thirdLevel.mipLevels = 1;

    RenderTextureViewDesc swizzled = thirdLevel;
    swizzled.mipSlice = 0;
    swizzled.mipLevels = 4;
    swizzled.componentMapping[0] = RenderSwizzle::A;
    swizzled.componentMapping[1] = RenderSwizzle::ZERO;
    swizzled.componentMapping[2] = RenderSwizzle::ONE;
    swizzled.componentMapping[3] = RenderSwizzle(7);

    RenderTextureViewDesc depthView;
    depthView.format = RenderFormat::D16_UNORM;
    depthView.dimension = RenderTextureViewDimension::TEXTURE_2D;
    depthView.mipLevels = 1;

    RenderTextureViewDesc lineView;
    lineView.format = RenderFormat::R32_FLOAT;
    lineView.dimension = RenderTextureViewDimension::TEXTURE_1D;
    lineView.mipLevels = 1;

    RenderTextureViewDesc volumeView;
    volumeView.format = RenderFormat::R16_UINT;
    volumeView.dimension = RenderTextureViewDimension::TEXTURE_3D;
    volumeView.mipLevels = 1;

    std::pair<RenderTexture*, RenderTextureViewDesc> cases[] = {
        {colour.get(), thirdLevel}, {colour.get(), swizzled}, {depth.get(), depthView}, {line.get(), lineView}, {volume.get(), volumeView},
    };
    for (auto& [texture, desc] : cases) {
        auto view = texture->createTextureView(desc);
        EXPECT_NE(static_cast<VulkanTextureView*>(view.get())->vk, VK_NULL_HANDLE);
    }
}

TEST_F(VulkanTest, FormattedBufferViewCoversTheBuffer) {
    auto buffer = device->createBuffer(
        bufferDesc(1024, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED));
    auto view = buffer->createBufferFormattedView(RenderFormat::R32_UINT);
    EXPECT_NE(static_cast<VulkanBufferFormattedView*>(view.get())->vk, VK_NULL_HANDLE);
}

TEST_F(VulkanTest, DestroyingAWrapperLeavesTheImageAlive) {
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = VK_FORMAT_B8G8R8A8_UNORM;
    imageInfo.extent = {32, 32, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    VkImage image = VK_NULL_HANDLE;
    gpumemory::Allocation* allocation = nullptr;
    ASSERT_EQ(vulkan->allocator->createImage(imageInfo, {}, &image, &allocation, nullptr), VK_SUCCESS);

    auto wrapper = std::make_unique<VulkanTexture>(vulkan, image);
    EXPECT_FALSE(wrapper->ownership);
    EXPECT_EQ(wrapper->imageView, VK_NULL_HANDLE);
    EXPECT_EQ(wrapper->desc.multisampling.sampleCount, 1u);
    wrapper->desc = textureDesc(RenderTextureDimension::TEXTURE_2D, 32, 32, 1, 1, RenderFormat::B8G8R8A8_UNORM,
                                RenderTextureFlag::RENDER_TARGET);
    wrapper->imageFormat = imageInfo.format;
    wrapper->imageSubresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    wrapper->createImageView();
    EXPECT_NE(wrapper->imageView, VK_NULL_HANDLE);
    wrapper.reset();

    // The image is still alive: the layer would report a view of a destroyed
    // image, or freeing it twice.
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = imageInfo.format;
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateImageView(vulkan->vk, &viewInfo, nullptr, &view), VK_SUCCESS);
    vkDestroyImageView(vulkan->vk, view, nullptr);
    vulkan->allocator->destroyImage(image, allocation);
}

TEST_F(VulkanTest, ResourcesAreMadeAndMappedFromManyThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                auto buffer = device->createBuffer(bufferDesc(256 + 64 * t, RenderHeapType::UPLOAD));
                auto* data = static_cast<uint8_t*>(buffer->map());
                if (data == nullptr) {
                    ++failures;
                    continue;
                }
                memset(data, t, 256);
                buffer->unmap();
                auto texture = device->createTexture(
                    textureDesc(RenderTextureDimension::TEXTURE_2D, 8, 8, 1, 1, RenderFormat::R8G8B8A8_UNORM));
                failures += asVulkan(texture).vk == VK_NULL_HANDLE ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
}

struct PoolCase {
    const char* name;
    RenderHeapType heap;
    VkMemoryPropertyFlags required;
    bool linear;
};

class PoolTest : public VulkanTest, public ::testing::WithParamInterface<PoolCase> {};

TEST_P(PoolTest, ResourcesComeFromThePoolsMemory) {
    const PoolCase& pool = GetParam();
    RenderPoolDesc poolDesc;
    poolDesc.heapType = pool.heap;
    poolDesc.minBlockCount = 1;
    poolDesc.maxBlockCount = 2;
    poolDesc.useLinearAlgorithm = pool.linear;
    auto renderPool = device->createPool(poolDesc);
    auto* vulkanPool = static_cast<VulkanPool*>(renderPool.get());
    ASSERT_NE(vulkanPool->vk, nullptr);

    auto first = renderPool->createBuffer(bufferDesc(512, pool.heap, RenderBufferFlag::STORAGE));
    auto second = renderPool->createBuffer(bufferDesc(512, pool.heap, RenderBufferFlag::STORAGE));
    const VulkanBuffer& a = asVulkan(first);
    const VulkanBuffer& b = asVulkan(second);
    ASSERT_NE(a.vk, VK_NULL_HANDLE);
    ASSERT_NE(b.vk, VK_NULL_HANDLE);
    EXPECT_EQ(a.pool, vulkanPool);
    EXPECT_EQ(a.allocationInfo.deviceMemory, b.allocationInfo.deviceMemory);
    EXPECT_EQ(memoryFlags(vulkan, a.allocationInfo) & pool.required, pool.required);
    if (pool.linear) {
        EXPECT_EQ(a.allocationInfo.offset, 0u);
        EXPECT_GT(b.allocationInfo.offset, a.allocationInfo.offset);
    }
    if (pool.heap == RenderHeapType::UPLOAD || pool.heap == RenderHeapType::READBACK) {
        EXPECT_NE(first->map(), nullptr);
        first->unmap();
    }

    if (pool.heap == RenderHeapType::DEFAULT) {
        auto texture = renderPool->createTexture(textureDesc(RenderTextureDimension::TEXTURE_2D, 16, 16, 1, 1, RenderFormat::R8G8B8A8_UNORM));
        EXPECT_NE(asVulkan(texture).vk, VK_NULL_HANDLE);
        EXPECT_EQ(asVulkan(texture).pool, vulkanPool);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Heaps, PoolTest,
    ::testing::Values(PoolCase{"Default", RenderHeapType::DEFAULT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, false},
                      PoolCase{"Upload", RenderHeapType::UPLOAD, HostVisible, false},
                      PoolCase{"Readback", RenderHeapType::READBACK, HostVisible, false},
                      PoolCase{"LinearUpload", RenderHeapType::UPLOAD, HostVisible, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

struct FileSizeLimitPieceCase {
    const char* name;
    // The hard file-size limit.
    uint64_t limitBytes;
    // The buffers made and written in turn.
    std::vector<uint64_t> bufferBytes;
    // The need the end names, in KiB, less the driver's own pages; 0 for a
    // run that writes every buffer.
    uint64_t needKiB;
};

void PrintTo(const FileSizeLimitPieceCase& c, std::ostream* os) {
    *os << c.name;
}

// Under the case's hard file-size limit, on a device that keeps its memory in
// one file, makes and writes its buffers; ends with status 0 once all are
// written. The work before an end says so.
[[noreturn]] void writeBuffersUnderAFileSizeLimit(const FileSizeLimitPieceCase& c) {
    recomp::set_work_before_an_end([] {
        constexpr char done[] = "[test] the work before the end\n";
        std::fwrite(done, 1, sizeof(done) - 1, stderr);
    });
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{c.limitBytes, c.limitBytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::unique_ptr<RenderInterface> renderInterface = createVulkanInterface(nullptr);
    std::unique_ptr<RenderDevice> device = renderInterface->createDevice();
    std::vector<std::unique_ptr<RenderBuffer>> buffers;
    for (uint64_t bytes : c.bufferBytes) {
        buffers.push_back(device->createBuffer(bufferDesc(bytes, RenderHeapType::UPLOAD)));
        std::memset(buffers.back()->map(), 0x5A, bytes);
        buffers.back()->unmap();
    }
    std::_Exit(0);
}

class DeviceMemoryFile : public ::testing::TestWithParam<FileSizeLimitPieceCase> {};

// The CPU driver keeps device memory in one file, which a file-size limit
// (ulimit -f) cuts short, and the driver's first touch of the part cut off
// ends the process with SIGBUS. A new piece of device memory that would take
// the file past the limit, beside what the file already holds, ends the
// program at the allocation instead: once the work before an end (the save's)
// is done, with the limit's line and status 1. A buffer of 1 MiB takes a
// block of 256 MiB; one of 160 MiB, more than half a block, memory of its own.
TEST_P(DeviceMemoryFile, APieceThatWouldPassAHardFileSizeLimitEndsTheProgramWithItsLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        std::unique_ptr<RenderInterface> renderInterface = createVulkanInterface(nullptr);
        std::unique_ptr<RenderDevice> device = renderInterface->createDevice();
        ASSERT_NE(device, nullptr);
        if (static_cast<VulkanDevice*>(device.get())->physicalDeviceProperties.deviceType !=
            VK_PHYSICAL_DEVICE_TYPE_CPU) {
            GTEST_SKIP() << "the device is a GPU, which keeps its memory in no file";
        }
    }
    const FileSizeLimitPieceCase& c = GetParam();
    if (c.needKiB == 0) {
        EXPECT_EXIT(writeBuffersUnderAFileSizeLimit(c), testing::ExitedWithCode(0), "");
        return;
    }
    // The driver's file holds a page or so of its own beside the memory.
    const std::regex line("The file-size limit \\(ulimit -f\\) is " + std::to_string(c.limitBytes / 1024) +
                          " KiB, and the renderer needs ([0-9]+) KiB of device memory, which the CPU Vulkan driver "
                          "keeps in one file\\. Raise the limit \\(ulimit -f unlimited\\) and start again\\.\n"
                          "\\[test\\] the work before the end\n");
    EXPECT_EXIT(writeBuffersUnderAFileSizeLimit(c), testing::ExitedWithCode(1),
                testing::Truly([&](const std::string& output) {
                    std::smatch need;
                    return std::regex_match(output, need, line) && std::stoull(need[1]) >= c.needKiB &&
                           std::stoull(need[1]) < c.needKiB + 1024;
                }));
}

constexpr uint64_t MiB = 1u << 20;

INSTANTIATE_TEST_SUITE_P(Limits, DeviceMemoryFile, ::testing::Values(
    FileSizeLimitPieceCase{"the first block alone passes the limit", 64 * MiB, {MiB}, 256 * 1024},
    FileSizeLimitPieceCase{"the next piece passes it beside the first block", 320 * MiB, {MiB, 160 * MiB},
                           (256 + 160) * 1024},
    FileSizeLimitPieceCase{"both fit", 448 * MiB, {MiB, 160 * MiB}, 0}));

} // namespace
