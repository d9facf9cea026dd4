#version 450
#define FLAT_COLOR
#define MULTISAMPLED
#include "raster_pixel.glsl"
