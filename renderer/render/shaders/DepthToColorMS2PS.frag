#version 450
#define SAMPLE_COUNT 2
#include "depth_to_color.glsl"
