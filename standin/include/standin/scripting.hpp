#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/signal.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace standin {

// A callable that runs a C++ function, the way a script's lambda does.
godot::Callable function_callable(std::function<void(const std::vector<godot::Variant> &)> p_function);

// `await signal` of a script: a one-shot connection that records the emission.
class Await {
	struct State {
		bool resumed = false;
		std::vector<godot::Variant> arguments;
	};
	std::shared_ptr<State> state;

public:
	explicit Await(godot::Signal p_signal);

	bool resumed() const { return state->resumed; }
	const std::vector<godot::Variant> &arguments() const { return state->arguments; }
};

} // namespace standin
