#version 450
#define SAMPLE_COUNT 2
#include "texture_resolve.glsl"
