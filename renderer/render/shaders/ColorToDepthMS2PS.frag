#version 450
#define SAMPLE_COUNT 2
#include "color_to_depth.glsl"
