#version 450
#define MULTISAMPLED
#include "raster_pixel.glsl"
