#version 450
#include "raster_pixel.glsl"
