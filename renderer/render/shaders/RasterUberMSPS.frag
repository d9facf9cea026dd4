#version 450
#define UBER
#define FLAT_COLOR
#define MULTISAMPLED
#include "raster_pixel.glsl"
