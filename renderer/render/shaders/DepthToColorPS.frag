#version 450
#include "depth_to_color.glsl"
