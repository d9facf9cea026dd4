#version 450
#define SAMPLE_COUNT 8
#include "texture_resolve.glsl"
