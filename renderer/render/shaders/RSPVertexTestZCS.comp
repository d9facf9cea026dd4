#version 450
#include "vertex_test_z.glsl"
