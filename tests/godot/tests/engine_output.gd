extends Logger
## The warnings and errors the engine prints while this logger is added with OS.add_logger().

var warnings := PackedStringArray()
var errors := PackedStringArray()
var _lock := Mutex.new()


func _log_error(_function: String, _file: String, _line: int, code: String, rationale: String, _editor_notify: bool, error_type: int, _backtrace: Array[ScriptBacktrace]) -> void:
	var text := code if rationale.is_empty() else rationale
	_lock.lock()
	if error_type == ERROR_TYPE_WARNING:
		warnings.append(text)
	else:
		errors.append(text)
	_lock.unlock()


func _log_message(_message: String, _error: bool) -> void:
	pass
