/* A native mod library for the loader's tests: its API version comes from
   the build, and its exports write a mark into v0 of the register context. */
#include <stdint.h>

#ifdef TEST_API_VERSION
__attribute__((visibility("default"))) int32_t recomp_api_version = TEST_API_VERSION;
#endif

/* The first field of the register context is r0; v0 is the third. */
__attribute__((visibility("default"))) void TEST_EXPORT_A(uint8_t* rdram, uint64_t* ctx) {
    (void)rdram;
    ctx[2] = TEST_MARK;
}

__attribute__((visibility("default"))) void TEST_EXPORT_B(uint8_t* rdram, uint64_t* ctx) {
    (void)rdram;
    ctx[2] = TEST_MARK + 1;
}
