/* A pre-translated mod library for the loader's tests, with the connection
   symbols the host fills in and four functions in translated form, named
   as the host looks them up: an exported function by its name, any other
   as mod_func_ and its index. The register context is read as an array of
   64-bit cells: v0 is cell 2. */
#include <stdint.h>

typedef void (*translated_function)(uint8_t* rdram, uint64_t* ctx);

#define EXPORTED __attribute__((visibility("default")))

EXPORTED int32_t recomp_api_version = 1;
EXPORTED translated_function imported_funcs[4];
EXPORTED translated_function reference_symbol_funcs[1];
EXPORTED uint32_t base_event_index = 0xFFFFFFFF;
EXPORTED void* recomp_trigger_event;
EXPORTED void* get_function;
EXPORTED void* cop0_status_write;
EXPORTED void* cop0_status_read;
EXPORTED void* switch_error;
EXPORTED void* do_break;
EXPORTED int32_t* reference_section_addresses;
EXPORTED int32_t section_addresses[2];

/* Function 0 replaces the game function: the host's value plus the calling mod's index
   (through a mod-aware export) times 0x100. */
EXPORTED void mod_func_0(uint8_t* rdram, uint64_t* ctx) {
    imported_funcs[0](rdram, ctx);
    uint64_t host = ctx[2];
    imported_funcs[1](rdram, ctx);
    ctx[2] = host + ctx[2] * 0x100;
}

EXPORTED void offline_own_export(uint8_t* rdram, uint64_t* ctx) {
    (void)rdram;
    ctx[2] = 0x0FF;
}

/* Function 2 calls the mod's own export through its import of ".". */
EXPORTED void mod_func_2(uint8_t* rdram, uint64_t* ctx) {
    imported_funcs[2](rdram, ctx);
}

/* Function 3 calls another mod's export through its import of that mod. */
EXPORTED void mod_func_3(uint8_t* rdram, uint64_t* ctx) {
    imported_funcs[3](rdram, ctx);
}
