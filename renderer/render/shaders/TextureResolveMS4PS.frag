#version 450
#define SAMPLE_COUNT 4
#include "texture_resolve.glsl"
