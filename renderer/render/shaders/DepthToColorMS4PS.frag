#version 450
#define SAMPLE_COUNT 4
#include "depth_to_color.glsl"
