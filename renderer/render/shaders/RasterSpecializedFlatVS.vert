#version 450
#define FLAT_COLOR
#include "raster_vertex.glsl"
