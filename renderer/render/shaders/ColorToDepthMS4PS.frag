#version 450
#define SAMPLE_COUNT 4
#include "color_to_depth.glsl"
