/* A mod written in C for the mod program's test: it replaces the game's
 * srand (0x8006CEE4) and hooks the entry of its rand (0x8006CEB0). Both leave
 * what they saw in the game's memory, where the test game reads it back. */

/* The game's random state, and the words the test game reports. */
#define RAND_STATE ((volatile unsigned int*)0x800CCB30)
#define REPORT ((volatile unsigned int*)0x80640080)

/* Kept in the mod's own data, so reaching it needs the mod's relocations. */
static unsigned int replacement_calls;
static unsigned int hook_calls;
static unsigned int seed_mask = 0x5A5A5A5Au;

static unsigned int count(unsigned int* counter) {
    *counter += 1;
    return *counter;
}

void mod_srand(unsigned int seed) {
    *RAND_STATE = seed ^ seed_mask;
    REPORT[0] = count(&replacement_calls);
    REPORT[1] = seed;
}

void mod_rand_entry(void) {
    REPORT[2] = count(&hook_calls);
    /* The state the game's rand is about to step from. */
    REPORT[3] = *RAND_STATE;
    /* Where the mod's data was placed: only its relocations tell the code. */
    REPORT[4] = (unsigned int)&hook_calls;
}
