#include "vulkan_fixture.h"
