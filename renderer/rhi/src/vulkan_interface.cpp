#include <SDL_vulkan.h>

#include <cstdio>
#include <set>
#include <vector>

#include "rhi/vulkan_device.h"

namespace Prism {

const std::unordered_set<std::string> RequiredInstanceExtensions = {
    VK_KHR_SURFACE_EXTENSION_NAME,
};

const std::unordered_set<std::string> OptionalInstanceExtensions = {};

void reportVulkanFailure(const char* function, VkResult result) {
    fprintf(stderr, "%s failed with error code 0x%X.\n", function, static_cast<unsigned>(result));
}

bool reportMissingExtensions(const std::vector<std::string>& required, const std::unordered_set<std::string>& offered,
                             const char* summary) {
    std::set<std::string> missing;
    for (const std::string& name : required) {
        if (offered.count(name) == 0) {
            missing.insert(name);
        }
    }
    for (const std::string& name : missing) {
        fprintf(stderr, "Missing required extension: %s.\n", name.c_str());
    }
    if (!missing.empty()) {
        fputs(summary, stderr);
    }
    return !missing.empty();
}

VulkanInterface::VulkanInterface(RenderWindow window) {
    VkResult result = volkInitialize();
    if (result != VK_SUCCESS) {
        reportVulkanFailure("volkInitialize", result);
        return;
    }

    appInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    appInfo.pApplicationName = "Prism";
    appInfo.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.pEngineName = "Prism";
    appInfo.engineVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.apiVersion = VK_API_VERSION_1_2;

    uint32_t offeredCount = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &offeredCount, nullptr);
    std::vector<VkExtensionProperties> offered(offeredCount);
    vkEnumerateInstanceExtensionProperties(nullptr, &offeredCount, offered.data());
    std::unordered_set<std::string> offeredNames;
    for (const VkExtensionProperties& extension : offered) {
        offeredNames.insert(extension.extensionName);
    }

    // Kept in a vector so the names go to Vulkan in a stable order.
    std::vector<std::string> required(RequiredInstanceExtensions.begin(), RequiredInstanceExtensions.end());
    if (window != nullptr) {
        unsigned int sdlCount = 0;
        SDL_Vulkan_GetInstanceExtensions(window, &sdlCount, nullptr);
        std::vector<const char*> sdlNames(sdlCount);
        SDL_Vulkan_GetInstanceExtensions(window, &sdlCount, sdlNames.data());
        for (unsigned int i = 0; i < sdlCount; ++i) {
            if (RequiredInstanceExtensions.count(sdlNames[i]) == 0) {
                required.emplace_back(sdlNames[i]);
            }
        }
    }

    std::vector<std::string> enabledOptional;
    for (const std::string& name : OptionalInstanceExtensions) {
        if (offeredNames.count(name) != 0) {
            enabledOptional.push_back(name);
        }
    }

    if (reportMissingExtensions(required, offeredNames, "Unable to create instance. Required extensions are missing.\n")) {
        return;
    }

    std::vector<const char*> enabledNames;
    for (const std::string& name : required) {
        enabledNames.push_back(name.c_str());
    }
    for (const std::string& name : enabledOptional) {
        enabledNames.push_back(name.c_str());
    }

    VkInstanceCreateInfo createInfo{};

    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    createInfo.pApplicationInfo = &appInfo;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(enabledNames.size());
    createInfo.ppEnabledExtensionNames = enabledNames.data();
    result = vkCreateInstance(&createInfo, nullptr, &instance);
    if (result != VK_SUCCESS) {
        instance = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateInstance", result);
        return;
    }

    // Device functions go through the loader's dispatch: no per-device table.
    volkLoadInstance(instance);
    capabilities.shaderFormat = RenderShaderFormat::SPIRV;
}

VulkanInterface::~VulkanInterface() {
    if (instance != VK_NULL_HANDLE) {
        vkDestroyInstance(instance, nullptr);
    }
}

std::unique_ptr<RenderDevice> VulkanInterface::createDevice() {
    auto device = std::make_unique<VulkanDevice>(this);
    if (!device->isValid()) {
        return nullptr;
    }
    return device;
}

const RenderInterfaceCapabilities* VulkanInterface::getCapabilities() const {
    return &capabilities;
}

std::unique_ptr<RenderInterface> createVulkanInterface(RenderWindow window) {
    auto renderInterface = std::make_unique<VulkanInterface>(window);
    if (!renderInterface->isValid()) {
        return nullptr;
    }
    return renderInterface;
}

} // namespace Prism
