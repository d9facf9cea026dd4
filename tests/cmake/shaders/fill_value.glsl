#define FILL_VALUE 7u
