#version 450
#define SAMPLE_COUNT 8
#include "color_to_depth.glsl"
