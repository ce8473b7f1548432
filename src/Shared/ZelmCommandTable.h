// The custom command set, one row per code, in increasing code order. Every
// place that needs to know a custom code reads this list: the code enum and
// the display names (ZelmCommands), the effect's dispatch, the manager's
// redirect to the latest-used effect and the handler layer's routing. A new
// command, or a command built for one more effect type, is a change of its
// row here and of nothing else that routes it.
//
// Row: X(value, NAME, label, route, layer, main, voice, proxy, stream)
//   label   Named: NAME is the display name; Unnamed: shown as UNKNOWN(0x...).
//   route   Answer: the effect's handler answers.
//           LatestUsed: as Answer, on the effect that last processed audio.
//           Zero: acknowledged with 0 by design, reply untouched.
//           NotBuilt: -1, with one warning line per code and process.
//   layer   L(member) of the main effect's handler layer that acts on the
//           code as well (after the effect answered), or NONE.
//   main, voice, proxy, stream
//           E(member) of the effect that answers on that effect type (main
//           post-processing, voice, voice proxy, stream type);
//           E_TRUE(member) / E_FALSE(member) for a handler that takes a
//           flag first (SlFlagCommandHandler: one handler, two codes); or
//           NONE: -1 with the warning of NotBuilt. Only Answer and
//           LatestUsed rows name handlers.
//
// A consumer defines X, E, E_TRUE, E_FALSE, L and NONE as it needs them, expands
// ZELM_COMMAND_TABLE(X) and undefines them again.
#pragma once

// clang-format off
#define ZELM_COMMAND_TABLE(X) \
    X(0x10000, SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE, Named, Answer, NONE, E(EffectSlCmdLoadPresetFromFile), NONE, NONE, NONE) \
    X(0x10001, SL_CMD_ORVEXFX_SET_TAG_EX, Named, Answer, NONE, E(EffectSlCmdSetTagEx), NONE, NONE, NONE) \
    X(0x10002, SL_CMD_ORVEXFX_SET_LOGLEVEL, Named, Answer, NONE, E(EffectSlCmdSetLogLevel), NONE, NONE, NONE) \
    X(0x10003, SL_CMD_ORVEXFX_SET_SOUNDMODE, Named, Answer, NONE, E(EffectSlCmdSetUserSoundMode), NONE, NONE, NONE) \
    X(0x10004, SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI, Named, Answer, NONE, E(EffectSlCmdGetParametersForGui), NONE, NONE, NONE) \
    X(0x10005, SL_CMD_ORVEXFX_SAVE_PRESETS_TO_FILE, Named, Answer, NONE, E(EffectSlCmdSavePresetToFile), NONE, NONE, NONE) \
    X(0x10006, SL_CMD_ORVEXFX_GET_PARAMETERS_ARRAY, Named, Answer, NONE, E(EffectSlCmdGetParametersArray), NONE, NONE, NONE) \
    X(0x10007, SL_CMD_ORVEXFX_RECORDING_ENABLE, Named, Answer, NONE, E(EffectSlCmdOrvexFxRecordingEnable), NONE, NONE, NONE) \
    X(0x10008, SL_CMD_ORVEXFX_SET_OM, Named, Answer, NONE, E(EffectSlCmdSetOutputMode), NONE, NONE, NONE) \
    X(0x10009, SL_CMD_ORVEXFX_CLEAR_PARAMETERS, Named, Answer, NONE, E(EffectSlCmdClearParams), NONE, NONE, NONE) \
    X(0x1000A, SL_CMD_ORVEXFX_SET_PARAMETER, Named, Answer, NONE, E(EffectCmdSetParam), NONE, NONE, NONE) \
    X(0x1000B, SL_CMD_ORVEXFX_GET_PARAMETER_FOR_SOUNDMODE, Named, Zero, NONE, NONE, NONE, NONE, NONE) \
    X(0x1000C, SL_CMD_ORVEXFX_GET_PARAMETERS_ARRAY_FOR_SOUNDMODE, Named, Zero, NONE, NONE, NONE, NONE, NONE) \
    X(0x1000D, SL_CMD_ORVEXFX_PRESET_SET_PARAMETER, Named, Answer, NONE, E(EffectSlCmdSetPresetParameter), NONE, NONE, NONE) \
    X(0x1000E, SL_CMD_ORVEXFX_PRESET_GET_PARAMETER, Named, Answer, NONE, E(EffectSlCmdPresetGetParameter), NONE, NONE, NONE) \
    X(0x1000F, SL_CMD_ORVEXFX_PRESET_SET_PARAMETERS_ARRAY, Named, Answer, NONE, E(EffectSlCmdSetPresetParameterArray), NONE, NONE, NONE) \
    X(0x10010, SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY, Named, Answer, NONE, E(EffectSlCmdPresetGetParametersArray), NONE, NONE, NONE) \
    X(0x10011, SL_CMD_ORVEXFX_SET_PARAMETERS_ARRAY, Named, Answer, NONE, E(EffectSlCmdSetParametersArray), NONE, NONE, NONE) \
    X(0x10012, SL_CMD_EFFECT_ENABLE, Named, Answer, NONE, E_TRUE(EffectSlCmdSetEnabled), NONE, NONE, NONE) \
    X(0x10013, SL_CMD_EFFECT_DISABLE, Named, Answer, NONE, E_FALSE(EffectSlCmdSetEnabled), NONE, NONE, NONE) \
    X(0x10014, SL_CMD_ORVEXFX_CLEAR_PARAMETER, Named, Answer, NONE, E(EffectSlCmdClearParameter), NONE, NONE, NONE) \
    X(0x10015, SL_CMD_ORVEXFX_CLEAR_PARAMETERS_ARRAY, Named, Answer, NONE, E(EffectSlCmdClearParametersArray), NONE, NONE, NONE) \
    X(0x10016, SL_CMD_ORVEXFX_SET_SMOOTHING, Named, Answer, NONE, E(EffectSlCmdSetSmoothingEnable), NONE, NONE, NONE) \
    X(0x10017, SL_CMD_ORVEXFX_OPEN_CLIENT_PIPE, Named, Answer, NONE, E(EffectSlCmdOrvexFxOpenClientPipe), NONE, NONE, NONE) \
    X(0x10018, SL_CMD_ORVEXFX_CLOSE_CLIENT_PIPE, Named, Answer, NONE, E(EffectSlCmdOrvexFxCloseClientPipe), NONE, NONE, NONE) \
    X(0x10019, SL_CMD_ORVEXFX_AF_DEVICE_ENABLE, Named, Answer, NONE, E_TRUE(EffectSlCmdOrvexFxEnableAFDevice), NONE, NONE, NONE) \
    X(0x1001A, SL_CMD_ORVEXFX_AF_DEVICE_DISABLE, Named, Answer, NONE, E_FALSE(EffectSlCmdOrvexFxEnableAFDevice), NONE, NONE, NONE) \
    X(0x1001B, SL_CMD_ORVEXFX_RECORDING_DISABLE, Named, Answer, NONE, E(EffectSlCmdOrvexFxRecordingDisable), NONE, NONE, NONE) \
    X(0x1001C, SL_CMD_ORVEXFX_SET_CUSTOM_OUTPUT_MODE, Named, Answer, NONE, E(EffectSlCmdSetCustomOutputMode), NONE, NONE, NONE) \
    X(0x1001D, SL_CMD_ORVEXFX_ENABLE_ZELMSENSE, Named, Answer, NONE, E_TRUE(EffectSlCmdSetZelmSenseEnabled), NONE, NONE, NONE) \
    X(0x1001E, SL_CMD_ORVEXFX_DISABLE_ZELMSENSE, Named, Answer, NONE, E_FALSE(EffectSlCmdSetZelmSenseEnabled), NONE, NONE, NONE) \
    X(0x1001F, SL_CMD_ORVEXFX_TCPIP_ENABLE, Named, Answer, NONE, E(EffectSlCmdTcpIpEnable), NONE, NONE, NONE) \
    X(0x10020, SL_CMD_ORVEXFX_ORIENTATION_ENABLE, Named, Zero, NONE, NONE, NONE, NONE, NONE) \
    X(0x10021, SL_CMD_ORVEXFX_GET_TAG, Named, Answer, NONE, E(EffectSlCmdGetTag), NONE, NONE, NONE) \
    X(0x10022, SL_CMD_ORVEXFX_GET_SUPPORTED_OUTPUT_MODE_COUNT, Named, Answer, NONE, E(EffectSlCmdGetSupportedOutputModeCount), NONE, NONE, NONE) \
    X(0x10023, SL_CMD_ORVEXFX_GET_SUPPORTED_OUTPUT_MODE_NAMES, Named, Answer, NONE, E(EffectSlCmdGetSupportedOutputModeNames), NONE, NONE, NONE) \
    X(0x10024, SL_CMD_ORVEXFX_GET_SUPPORTED_TAG, Named, Answer, NONE, E(EffectSlCmdGetSupportedTag), NONE, NONE, NONE) \
    X(0x10025, SL_CMD_ORVEXFX_PRESET_GET_DEFAULT_PARAMETERS_ARRAY, Named, Answer, NONE, E(EffectSlCmdPresetGetDefaultParametersArray), NONE, NONE, NONE) \
    X(0x10026, SL_CMD_ORVEXFX_CREATE_LISTEN_UNIX_SOCKET, Unnamed, Answer, NONE, E(EffectSlCmdCreateListenUnixSocket), NONE, NONE, NONE) \
    X(0x10027, SL_CMD_ORVEXFX_CLOSE_DESTROY_UNIX_SOCKET, Unnamed, Answer, NONE, E(EffectSlCmdCloseDestroyUnixSocket), NONE, NONE, NONE) \
    X(0x10028, SL_CMD_ORVEXFX_GET_SESSION_DATA, Named, Zero, NONE, NONE, NONE, NONE, NONE) \
    X(0x10029, SL_CMD_ORVEXFX_CALIBRATE_PIVO, Named, Zero, NONE, NONE, NONE, NONE, NONE) \
    X(0x1002A, SL_CMD_ORVEXFX_SET_TRACKING_DATA_RATE, Named, Zero, NONE, NONE, NONE, NONE, NONE) \
    X(0x1002B, SL_CMD_ORVEXFX_SET_FORCE_BYPASS, Named, Answer, NONE, E(EffectSlCmdSetForceBypass), NONE, NONE, NONE) \
    X(0x1002C, SL_CMD_ORVEXFX_SAVE_USER_PRESET_TO_FILE, Unnamed, Answer, NONE, E(EffectSlCmdSaveUserPresetToFile), NONE, NONE, NONE) \
    X(0x1002D, SL_CMD_ORVEXFX_SET_SENSOR_FUSION_ENABLED, Named, Zero, NONE, NONE, NONE, NONE, NONE) \
    X(0x1002E, SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER, Named, Answer, NONE, E(EffectSlCmdLoadPresetFromBuffer), NONE, NONE, NONE) \
    X(0x1002F, SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER, Named, Answer, NONE, E(EffectSlCmdSaveUserPresetToBuffer), NONE, NONE, NONE) \
    X(0x10030, SL_CMD_ORVEXFX_SYNC_TRACKING_DATA_MEMORY, Named, Zero, NONE, NONE, NONE, NONE, NONE) \
    X(0x10031, SL_CMD_ORVEXFX_IS_ANY_ALG_ENABLED, Named, Answer, NONE, E(EffectSlCmdIsAnyAlgEnabled), NONE, NONE, NONE) \
    X(0x10032, SL_CMD_ORVEXFX_IS_DEFAULT_SOUND_MODE, Named, Answer, NONE, E(EffectSlCmdIsDefaultSoundMode), NONE, NONE, NONE) \
    X(0x10033, SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_COUNT, Named, Answer, NONE, E(EffectSlCmdGetSupportedSoundModeCount), NONE, NONE, NONE) \
    X(0x10034, SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_VALUES, Named, Answer, NONE, E(EffectSlCmdGetSupportedSoundModeValues), NONE, NONE, NONE) \
    X(0x10035, SL_CMD_ORVEXFX_METERS_SERVER_ENABLE, Named, Zero, L(EffectSlCmdMetersServerEnable), NONE, NONE, NONE, NONE) \
    X(0x10036, SL_CMD_ORVEXFX_SET_CONFIG_FROM_BUFFER, Named, Answer, NONE, E(EffectSlCmdSetConfigFromBuffer), NONE, NONE, NONE) \
    X(0x10037, SL_CMD_ORVEXFX_CLEAR_CONFIG_FROM_BUFFER, Named, Answer, NONE, E(EffectSlCmdClearConfigFromBuffer), NONE, NONE, NONE) \
    X(0x10038, SL_CMD_ORVEXFX_SET_PRESET_SELECTOR_INDEX, Named, Answer, NONE, E(EffectSlCmdOrvexFxSetPresetSelectorIndex), NONE, NONE, NONE) \
    X(0x10039, SL_CMD_ORVEXFX_SET_LOG_OUTPUT, Unnamed, Answer, NONE, E(EffectSlCmdSetLogOutput), NONE, NONE, NONE) \
    X(0x1003A, SL_CMD_ORVEXFX_SET_SYSTEM_VOLUME, Unnamed, Answer, NONE, E(EffectSlCmdSetSystemVolume), NONE, NONE, NONE) \
    X(0x1003B, SL_CMD_ORVEXFX_APO_DUMP, Named, Answer, NONE, E(EffectSlCmdApoDump), NONE, NONE, NONE) \
    X(0x1003C, SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY_FROM_LATEST_USED_EFFECT, Named, LatestUsed, NONE, E(EffectSlCmdPresetGetParametersArray), NONE, NONE, NONE) \
    X(0x1003D, SL_CMD_ORVEXFX_UPDATE_METERS, Named, Zero, L(EffectSlCmdMetersUpdate), NONE, NONE, NONE, NONE) \
    X(0x1003E, SL_CMD_ORVEXFX_GET_SURROUND_CHANNEL_COUNT, Named, Zero, NONE, NONE, NONE, NONE, NONE) \
    X(0x1003F, SL_CMD_ORVEXFX_SET_LL_CHUNK, Named, Zero, NONE, NONE, NONE, NONE, NONE) \
    X(0x10040, SL_CMD_ORVEXFX_GET_LL_CHUNK, Named, Answer, NONE, E(EffectSlCmdGetChunkData), NONE, NONE, NONE) \
    X(0x10041, SL_CMD_ORVEXFX_GET_LL_PARAMETER_ARRAY, Named, LatestUsed, NONE, E(EffectSlCmdGetLLParameterArray), NONE, NONE, NONE) \
    X(0x10042, SL_CMD_ORVEXFX_REQUEST_LL_SOURCE_PARAMETER_ARRAY, Named, LatestUsed, NONE, E(EffectSlCmdRequestLLSourceParameterArray), NONE, NONE, NONE) \
    X(0x20000, SL_CMD_ORVEXFX_SET_ACTIVE_PIDS, Named, Answer, L(EffectSlCmdOrvexFxSetActivePids), E(EffectSlCmdOrvexFxSetActivePids), NONE, NONE, NONE) \
    X(0x20001, SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA, Named, Answer, L(EffectSlCmdOrvexFxSetZelmSenseData), E(EffectSlCmdOrvexFxSetZelmSenseData), NONE, NONE, NONE) \
    X(0x20002, SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO, Named, Answer, NONE, E(EffectSlCmdOrvexFxSetAfTracksInfo), NONE, NONE, NONE) \
    X(0x20003, SL_CMD_ORVEXFX_SET_IO_INFO, Named, Answer, NONE, E(EffectSlCmdOrvexFxSetIoInfo), NONE, NONE, NONE) \
    X(0x20004, SL_CMD_ORVEXFX_SET_SOURCE_METADATA, Named, Answer, NONE, E(EffectSlCmdSetSourceMetaData), NONE, NONE, NONE) \
    X(0x20005, SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX, Named, Answer, L(EffectSlCmdOrvexFxSetZelmSenseDataEx), E(EffectSlCmdOrvexFxSetZelmSenseDataEx), NONE, NONE, NONE)
// clang-format on
