/*
 * Lets a test drive GodotPAL by hand: the callbacks built here turn each outcome into a line of
 * text and append it to one shared list. A test starts operations, pumps frames and compares the
 * list, which checks the outcomes and their order together. The callbacks point back to the
 * fixture, so they may only run while it exists.
 */
#pragma once

#include "engine_fixture.h"
#include "json/utf.h"
#include "platform/godot_pal.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A booted game with its own GodotPAL, pumped by the test as one frame would.
class GodotPalTest : public ::testing::Test {
protected:
	BootedEngine game;
	// Declared after the engine, so it is created once the engine exists and let go before the
	// engine is destroyed.
	std::shared_ptr<GlimraGodot::GodotPAL> pal = std::make_shared<GlimraGodot::GodotPAL>(&godot::Glimra::emit_log_message, &godot::Glimra::has_log_message_listener);
	// Everything the callbacks reported, in order.
	std::vector<std::string> events;

	void pump(int p_frames = 1) {
		for (int i = 0; i < p_frames; i++) {
			pal->pump();
		}
	}

	// Pumps until something is reported, at most p_limit frames; the number of frames pumped.
	int pump_until_reported(int p_limit = 100) {
		// Counts from the events present at entry, so leftovers from earlier steps do not end the
		// wait.
		const size_t before = events.size();
		for (int frame = 1; frame <= p_limit; frame++) {
			pal->pump();
			if (events.size() != before) {
				return frame;
			}
		}
		return -1;
	}

	GlimraSDK::PAL::FailureCallback on_error(const std::string &p_name) {
		return [this, p_name](const std::exception &p_error) { events.push_back(p_name + " failed: " + p_error.what()); };
	}
	std::function<void()> on_done(const std::string &p_name) {
		return [this, p_name] { events.push_back(p_name + " done"); };
	}
	std::function<void(std::u16string_view)> on_text(const std::string &p_name) {
		return [this, p_name](std::u16string_view p_text) { events.push_back(p_name + ": " + GlimraSDK::utf16_to_utf8(p_text)); };
	}

	// A result is logged as name, status and body, so an empty 204 answer reads "request 204 "
	// with the trailing space.
	void request(GlimraSDK::RequestVerb p_verb, const std::string &p_url, const std::string &p_name = "request",
			const std::string &p_body = "", const std::string &p_client_id = "", const std::string &p_authorization = "") {
		pal->web_request(
				p_verb, GlimraSDK::utf8_to_utf16(p_url), u"application/json", GlimraSDK::utf8_to_utf16(p_client_id),
				GlimraSDK::utf8_to_utf16(p_authorization), GlimraSDK::utf8_to_utf16(p_body),
				[this, p_name](const GlimraSDK::WebRequestResult &p_result) {
					events.push_back(p_name + " " + std::to_string(p_result.status) + " " +
							GlimraSDK::utf16_to_utf8(GlimraSDK::text_of(p_result.body)));
				},
				on_error(p_name));
	}
};
