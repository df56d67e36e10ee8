/*
 * Four float channels with alpha at 1 unless given. Equality compares each channel exactly, with
 * no tolerance, so values reached by different arithmetic may count as different.
 */
#pragma once

namespace godot {

struct Color {
	float r = 0.0f;
	float g = 0.0f;
	float b = 0.0f;
	float a = 1.0f;

	Color() {}
	Color(float p_r, float p_g, float p_b, float p_a) :
			r(p_r),
			g(p_g),
			b(p_b),
			a(p_a) {}
	Color(float p_r, float p_g, float p_b) :
			r(p_r),
			g(p_g),
			b(p_b),
			a(1.0f) {}
	Color(const Color &p_c, float p_a) :
			r(p_c.r),
			g(p_c.g),
			b(p_c.b),
			a(p_a) {}

	bool operator==(const Color &p_color) const { return r == p_color.r && g == p_color.g && b == p_color.b && a == p_color.a; }
	bool operator!=(const Color &p_color) const { return !(*this == p_color); }
};

} // namespace godot
