#version 450
#define UBER
#define FLAT_COLOR
#include "raster_pixel.glsl"
