#version 450
#define MULTISAMPLED
#include "vertex_test_z.glsl"
