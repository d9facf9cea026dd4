#version 450
#define FLAT_COLOR
#include "raster_pixel.glsl"
