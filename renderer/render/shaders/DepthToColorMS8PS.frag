#version 450
#define SAMPLE_COUNT 8
#include "depth_to_color.glsl"
