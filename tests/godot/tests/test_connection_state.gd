extends "res://glimra_test.gd"
## The connection state as a game reads it; its changes over a live session are shown by the live
## session test against glimra-sim.


func test_without_a_login_there_is_no_connection_to_announce() -> void:
	# A library of its own, so the singleton stays without a Client ID for the other tests.
	var glimra: Object = ClassDB.instantiate("Glimra")
	var announced := []
	glimra.connection_state_changed.connect(func(state: Glimra.ConnectionState) -> void: announced.append(state))
	glimra.set_client_id("abc123")
	for frame in 10:
		await tree.process_frame
	check_equal(glimra.get_connection_state(), Glimra.CONNECTION_STATE_DISCONNECTED, "state")
	check_equal(announced, [], "announced states")
	glimra.free()
