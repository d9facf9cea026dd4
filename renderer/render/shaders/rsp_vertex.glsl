// Shared arithmetic of the RSP vertex programs. Matrices are stored the way
// the CPU keeps them (rows are the axes, a point is a row vector multiplied on
// the left), hence row_major and v * M.

// The position of a vertex at a frame weight: the vertex was loaded with its
// motion since the previous frame (velocity = current - previous), so weight 1
// is the loaded position and weight 0 where it was one frame earlier.
vec3 positionAtWeight(vec3 position, vec3 velocity, float weight) {
    return position - velocity * (1.0 - weight);
}

// A direction carried through the 3x3 part of a matrix and normalised; a zero
// direction stays zero instead of turning into NaNs.
vec3 transformDirection(vec3 direction, mat4 m) {
    vec3 d = (vec4(direction, 0.0) * m).xyz;
    float length2 = dot(d, d);
    return length2 > 0.0 ? d * inversesqrt(length2) : vec3(0.0);
}
