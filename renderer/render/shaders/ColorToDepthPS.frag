#version 450
#include "color_to_depth.glsl"
