/*
 * Lets plain C++ functions receive Godot signals. function_callable() wraps a std::function as a
 * Callable, and Await uses one to note in shared state that a signal has fired and with which
 * arguments.
 */
#include <standin/scripting.hpp>

#include <functional>

#include <godot_cpp/classes/object.hpp>

#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/callable_custom.hpp>

namespace standin {

namespace {

class FunctionCallable : public godot::CallableCustom {
	std::function<void(const std::vector<godot::Variant> &)> function;

	// Equality is identity: two callables wrapped around the same function differ, while copies
	// that share this object match. The hash is taken from the same address and so agrees with it.
	static bool compare_equal(const godot::CallableCustom *p_a, const godot::CallableCustom *p_b) { return p_a == p_b; }
	static bool compare_less(const godot::CallableCustom *p_a, const godot::CallableCustom *p_b) { return p_a < p_b; }

public:
	explicit FunctionCallable(std::function<void(const std::vector<godot::Variant> &)> p_function) :
			function(std::move(p_function)) {}

	uint32_t hash() const override { return uint32_t(reinterpret_cast<uintptr_t>(this)); }
	godot::String get_as_text() const override { return "<function>"; }
	CompareEqualFunc get_compare_equal_func() const override { return compare_equal; }
	CompareLessFunc get_compare_less_func() const override { return compare_less; }
	// There is no target object, so the null id is returned.
	godot::ObjectID get_object() const override { return godot::ObjectID(); }
	// The arguments are copied into a vector that the function may keep, as the incoming pointers
	// need not outlive the call. The return value is left as it came in.
	void call(const godot::Variant **p_arguments, int p_argcount, godot::Variant &, GDExtensionCallError &r_call_error) const override {
		r_call_error.error = GDEXTENSION_CALL_OK;
		std::vector<godot::Variant> arguments;
		for (int i = 0; i < p_argcount; i++) {
			arguments.push_back(*p_arguments[i]);
		}
		function(arguments);
	}
};

} // namespace

godot::Callable function_callable(std::function<void(const std::vector<godot::Variant> &)> p_function) {
	return godot::Callable(new FunctionCallable(std::move(p_function)));
}

Await::Await(godot::Signal p_signal) :
		state(std::make_shared<State>()) {
	// The lambda holds its own reference to the state, not to this Await. The signal may thus fire
	// after the Await is destroyed, and the state lives until both have let go.
	std::shared_ptr<State> shared = state;
	p_signal.connect(function_callable([shared](const std::vector<godot::Variant> &p_arguments) {
		shared->resumed = true;
		shared->arguments = p_arguments;
	}),
			godot::Object::CONNECT_ONE_SHOT);
}

} // namespace standin
