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
//   layer   L(member) of the main effect's handler layer that acts on the
//           code as well (after the effect answered), or NONE.
//   main, voice, proxy, stream
//           E(member) of the effect that answers on that effect type (main
//           post-processing, voice, voice proxy, stream type);
//           E_TRUE(member) / E_FALSE(member) for a handler that takes a
//           flag first (SlFlagCommandHandler: one handler, two codes);
//           ACK: a status reply 0 and 0, whatever the route (the voice
//           effects' dispatchers answer every code they do not handle so);
//           or NONE: -1, with one warning line per code and process
//           (no handler is built for that type). Only Answer and
//           LatestUsed rows name handlers. The route column is the main
//           effect's; the stream-type effect, which has no handler of its
//           own, takes the main effect's handlers (it answers as an effect
//           without engine or presets does).
//
// A consumer defines X, E, E_TRUE, E_FALSE, L, ACK and NONE as it needs
// them, expands ZELM_COMMAND_TABLE(X) and undefines them again.
#pragma once

// clang-format off
#define ZELM_COMMAND_TABLE(X) \
    X(0x10000, SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE, Named, Answer, NONE, E(EffectSlCmdLoadPresetFromFile), E(EffectSlCmdLoadPresetFromFile), E(EffectSlCmdLoadPresetFromFile), E(EffectSlCmdLoadPresetFromFile)) \
    X(0x10001, SL_CMD_ORVEXFX_SET_TAG_EX, Named, Answer, NONE, E(EffectSlCmdSetTagEx), ACK, ACK, E(EffectSlCmdSetTagEx)) \
    X(0x10002, SL_CMD_ORVEXFX_SET_LOGLEVEL, Named, Answer, NONE, E(EffectSlCmdSetLogLevel), ACK, ACK, E(EffectSlCmdSetLogLevel)) \
    X(0x10003, SL_CMD_ORVEXFX_SET_SOUNDMODE, Named, Answer, NONE, E(EffectSlCmdSetUserSoundMode), E(EffectSlCmdSetUserSoundMode), E(EffectSlCmdSetUserSoundMode), E(EffectSlCmdSetUserSoundMode)) \
    X(0x10004, SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI, Named, Answer, NONE, E(EffectSlCmdGetParametersForGui), ACK, ACK, E(EffectSlCmdGetParametersForGui)) \
    X(0x10005, SL_CMD_ORVEXFX_SAVE_PRESETS_TO_FILE, Named, Answer, NONE, E(EffectSlCmdSavePresetToFile), ACK, E(EffectSlCmdSavePresetToFile), E(EffectSlCmdSavePresetToFile)) \
    X(0x10006, SL_CMD_ORVEXFX_GET_PARAMETERS_ARRAY, Named, Answer, NONE, E(EffectSlCmdGetParametersArray), ACK, ACK, E(EffectSlCmdGetParametersArray)) \
    X(0x10007, SL_CMD_ORVEXFX_RECORDING_ENABLE, Named, Answer, NONE, E(EffectSlCmdOrvexFxRecordingEnable), E(EffectSlCmdOrvexFxRecordingEnable), E(EffectSlCmdOrvexFxRecordingEnable), E(EffectSlCmdOrvexFxRecordingEnable)) \
    X(0x10008, SL_CMD_ORVEXFX_SET_OM, Named, Answer, NONE, E(EffectSlCmdSetOutputMode), E(EffectSlCmdSetOutputMode), ACK, E(EffectSlCmdSetOutputMode)) \
    X(0x10009, SL_CMD_ORVEXFX_CLEAR_PARAMETERS, Named, Answer, NONE, E(EffectSlCmdClearParams), E(EffectSlCmdClearParams), E(EffectSlCmdClearParams), E(EffectSlCmdClearParams)) \
    X(0x1000A, SL_CMD_ORVEXFX_SET_PARAMETER, Named, Answer, NONE, E(EffectCmdSetParam), E(EffectCmdSetParam), ACK, E(EffectCmdSetParam)) \
    X(0x1000B, SL_CMD_ORVEXFX_GET_PARAMETER_FOR_SOUNDMODE, Named, Zero, NONE, NONE, ACK, ACK, NONE) \
    X(0x1000C, SL_CMD_ORVEXFX_GET_PARAMETERS_ARRAY_FOR_SOUNDMODE, Named, Zero, NONE, NONE, ACK, ACK, NONE) \
    X(0x1000D, SL_CMD_ORVEXFX_PRESET_SET_PARAMETER, Named, Answer, NONE, E(EffectSlCmdSetPresetParameter), E(EffectSlCmdSetPresetParameter), E(EffectSlCmdSetPresetParameter), E(EffectSlCmdSetPresetParameter)) \
    X(0x1000E, SL_CMD_ORVEXFX_PRESET_GET_PARAMETER, Named, Answer, NONE, E(EffectSlCmdPresetGetParameter), ACK, E(EffectSlCmdPresetGetParameter), E(EffectSlCmdPresetGetParameter)) \
    X(0x1000F, SL_CMD_ORVEXFX_PRESET_SET_PARAMETERS_ARRAY, Named, Answer, NONE, E(EffectSlCmdSetPresetParameterArray), E(EffectSlCmdSetPresetParameterArray), E(EffectSlCmdSetPresetParameterArray), E(EffectSlCmdSetPresetParameterArray)) \
    X(0x10010, SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY, Named, Answer, NONE, E(EffectSlCmdPresetGetParametersArray), ACK, E(EffectSlCmdPresetGetParametersArray), E(EffectSlCmdPresetGetParametersArray)) \
    X(0x10011, SL_CMD_ORVEXFX_SET_PARAMETERS_ARRAY, Named, Answer, NONE, E(EffectSlCmdSetParametersArray), E(EffectSlCmdSetParametersArray), ACK, E(EffectSlCmdSetParametersArray)) \
    X(0x10012, SL_CMD_EFFECT_ENABLE, Named, Answer, NONE, E_TRUE(EffectSlCmdSetEnabled), E_TRUE(EffectSlCmdSetEnabled), E_TRUE(EffectSlCmdSetEnabled), E_TRUE(EffectSlCmdSetEnabled)) \
    X(0x10013, SL_CMD_EFFECT_DISABLE, Named, Answer, NONE, E_FALSE(EffectSlCmdSetEnabled), E_FALSE(EffectSlCmdSetEnabled), E_FALSE(EffectSlCmdSetEnabled), E_FALSE(EffectSlCmdSetEnabled)) \
    X(0x10014, SL_CMD_ORVEXFX_CLEAR_PARAMETER, Named, Answer, NONE, E(EffectSlCmdClearParameter), E(EffectSlCmdClearParameter), E(EffectSlCmdClearParameter), E(EffectSlCmdClearParameter)) \
    X(0x10015, SL_CMD_ORVEXFX_CLEAR_PARAMETERS_ARRAY, Named, Answer, NONE, E(EffectSlCmdClearParametersArray), E(EffectSlCmdClearParametersArray), E(EffectSlCmdClearParametersArray), E(EffectSlCmdClearParametersArray)) \
    X(0x10016, SL_CMD_ORVEXFX_SET_SMOOTHING, Named, Answer, NONE, E(EffectSlCmdSetSmoothingEnable), E(EffectSlCmdSetSmoothingEnable), E(EffectSlCmdSetSmoothingEnable), E(EffectSlCmdSetSmoothingEnable)) \
    X(0x10017, SL_CMD_ORVEXFX_OPEN_CLIENT_PIPE, Named, Answer, NONE, E(EffectSlCmdOrvexFxOpenClientPipe), ACK, ACK, E(EffectSlCmdOrvexFxOpenClientPipe)) \
    X(0x10018, SL_CMD_ORVEXFX_CLOSE_CLIENT_PIPE, Named, Answer, NONE, E(EffectSlCmdOrvexFxCloseClientPipe), ACK, ACK, E(EffectSlCmdOrvexFxCloseClientPipe)) \
    X(0x10019, SL_CMD_ORVEXFX_AF_DEVICE_ENABLE, Named, Answer, NONE, E_TRUE(EffectSlCmdOrvexFxEnableAFDevice), ACK, ACK, E_TRUE(EffectSlCmdOrvexFxEnableAFDevice)) \
    X(0x1001A, SL_CMD_ORVEXFX_AF_DEVICE_DISABLE, Named, Answer, NONE, E_FALSE(EffectSlCmdOrvexFxEnableAFDevice), ACK, ACK, E_FALSE(EffectSlCmdOrvexFxEnableAFDevice)) \
    X(0x1001B, SL_CMD_ORVEXFX_RECORDING_DISABLE, Named, Answer, NONE, E(EffectSlCmdOrvexFxRecordingDisable), E(EffectSlCmdOrvexFxRecordingDisable), E(EffectSlCmdOrvexFxRecordingDisable), E(EffectSlCmdOrvexFxRecordingDisable)) \
    X(0x1001C, SL_CMD_ORVEXFX_SET_CUSTOM_OUTPUT_MODE, Named, Answer, NONE, E(EffectSlCmdSetCustomOutputMode), ACK, ACK, E(EffectSlCmdSetCustomOutputMode)) \
    X(0x1001D, SL_CMD_ORVEXFX_ENABLE_ZELMSENSE, Named, Answer, NONE, E_TRUE(EffectSlCmdSetZelmSenseEnabled), E_TRUE(EffectSlCmdSetZelmSenseEnabled), E_TRUE(EffectSlCmdSetZelmSenseEnabled), E_TRUE(EffectSlCmdSetZelmSenseEnabled)) \
    X(0x1001E, SL_CMD_ORVEXFX_DISABLE_ZELMSENSE, Named, Answer, NONE, E_FALSE(EffectSlCmdSetZelmSenseEnabled), E_FALSE(EffectSlCmdSetZelmSenseEnabled), E_FALSE(EffectSlCmdSetZelmSenseEnabled), E_FALSE(EffectSlCmdSetZelmSenseEnabled)) \
    X(0x1001F, SL_CMD_ORVEXFX_TCPIP_ENABLE, Named, Answer, NONE, E(EffectSlCmdTcpIpEnable), ACK, ACK, E(EffectSlCmdTcpIpEnable)) \
    X(0x10020, SL_CMD_ORVEXFX_ORIENTATION_ENABLE, Named, Zero, NONE, NONE, ACK, ACK, NONE) \
    X(0x10021, SL_CMD_ORVEXFX_GET_TAG, Named, Answer, NONE, E(EffectSlCmdGetTag), ACK, ACK, E(EffectSlCmdGetTag)) \
    X(0x10022, SL_CMD_ORVEXFX_GET_SUPPORTED_OUTPUT_MODE_COUNT, Named, Answer, NONE, E(EffectSlCmdGetSupportedOutputModeCount), ACK, ACK, E(EffectSlCmdGetSupportedOutputModeCount)) \
    X(0x10023, SL_CMD_ORVEXFX_GET_SUPPORTED_OUTPUT_MODE_NAMES, Named, Answer, NONE, E(EffectSlCmdGetSupportedOutputModeNames), ACK, ACK, E(EffectSlCmdGetSupportedOutputModeNames)) \
    X(0x10024, SL_CMD_ORVEXFX_GET_SUPPORTED_TAG, Named, Answer, NONE, E(EffectSlCmdGetSupportedTag), ACK, ACK, E(EffectSlCmdGetSupportedTag)) \
    X(0x10025, SL_CMD_ORVEXFX_PRESET_GET_DEFAULT_PARAMETERS_ARRAY, Named, Answer, NONE, E(EffectSlCmdPresetGetDefaultParametersArray), ACK, ACK, E(EffectSlCmdPresetGetDefaultParametersArray)) \
    X(0x10026, SL_CMD_ORVEXFX_CREATE_LISTEN_UNIX_SOCKET, Unnamed, Answer, NONE, E(EffectSlCmdCreateListenUnixSocket), ACK, ACK, E(EffectSlCmdCreateListenUnixSocket)) \
    X(0x10027, SL_CMD_ORVEXFX_CLOSE_DESTROY_UNIX_SOCKET, Unnamed, Answer, NONE, E(EffectSlCmdCloseDestroyUnixSocket), ACK, ACK, E(EffectSlCmdCloseDestroyUnixSocket)) \
    X(0x10028, SL_CMD_ORVEXFX_GET_SESSION_DATA, Named, Zero, NONE, NONE, ACK, ACK, NONE) \
    X(0x10029, SL_CMD_ORVEXFX_CALIBRATE_PIVO, Named, Zero, NONE, NONE, ACK, ACK, NONE) \
    X(0x1002A, SL_CMD_ORVEXFX_SET_TRACKING_DATA_RATE, Named, Zero, NONE, NONE, ACK, ACK, NONE) \
    X(0x1002B, SL_CMD_ORVEXFX_SET_FORCE_BYPASS, Named, Answer, NONE, E(EffectSlCmdSetForceBypass), ACK, ACK, E(EffectSlCmdSetForceBypass)) \
    X(0x1002C, SL_CMD_ORVEXFX_SAVE_USER_PRESET_TO_FILE, Unnamed, Answer, NONE, E(EffectSlCmdSaveUserPresetToFile), ACK, ACK, E(EffectSlCmdSaveUserPresetToFile)) \
    X(0x1002D, SL_CMD_ORVEXFX_SET_SENSOR_FUSION_ENABLED, Named, Zero, NONE, NONE, ACK, ACK, NONE) \
    X(0x1002E, SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER, Named, Answer, NONE, E(EffectSlCmdLoadPresetFromBuffer), E(EffectSlCmdLoadPresetFromBuffer), E(EffectSlCmdLoadPresetFromBuffer), E(EffectSlCmdLoadPresetFromBuffer)) \
    X(0x1002F, SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER, Named, Answer, NONE, E(EffectSlCmdSaveUserPresetToBuffer), ACK, ACK, E(EffectSlCmdSaveUserPresetToBuffer)) \
    X(0x10030, SL_CMD_ORVEXFX_SYNC_TRACKING_DATA_MEMORY, Named, Zero, NONE, NONE, ACK, ACK, NONE) \
    X(0x10031, SL_CMD_ORVEXFX_IS_ANY_ALG_ENABLED, Named, Answer, NONE, E(EffectSlCmdIsAnyAlgEnabled), ACK, ACK, E(EffectSlCmdIsAnyAlgEnabled)) \
    X(0x10032, SL_CMD_ORVEXFX_IS_DEFAULT_SOUND_MODE, Named, Answer, NONE, E(EffectSlCmdIsDefaultSoundMode), ACK, ACK, E(EffectSlCmdIsDefaultSoundMode)) \
    X(0x10033, SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_COUNT, Named, Answer, NONE, E(EffectSlCmdGetSupportedSoundModeCount), ACK, ACK, E(EffectSlCmdGetSupportedSoundModeCount)) \
    X(0x10034, SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_VALUES, Named, Answer, NONE, E(EffectSlCmdGetSupportedSoundModeValues), ACK, ACK, E(EffectSlCmdGetSupportedSoundModeValues)) \
    X(0x10035, SL_CMD_ORVEXFX_METERS_SERVER_ENABLE, Named, Zero, L(EffectSlCmdMetersServerEnable), NONE, ACK, ACK, NONE) \
    X(0x10036, SL_CMD_ORVEXFX_SET_CONFIG_FROM_BUFFER, Named, Answer, NONE, E(EffectSlCmdSetConfigFromBuffer), ACK, ACK, E(EffectSlCmdSetConfigFromBuffer)) \
    X(0x10037, SL_CMD_ORVEXFX_CLEAR_CONFIG_FROM_BUFFER, Named, Answer, NONE, E(EffectSlCmdClearConfigFromBuffer), ACK, ACK, E(EffectSlCmdClearConfigFromBuffer)) \
    X(0x10038, SL_CMD_ORVEXFX_SET_PRESET_SELECTOR_INDEX, Named, Answer, NONE, E(EffectSlCmdOrvexFxSetPresetSelectorIndex), ACK, ACK, E(EffectSlCmdOrvexFxSetPresetSelectorIndex)) \
    X(0x10039, SL_CMD_ORVEXFX_SET_LOG_OUTPUT, Unnamed, Answer, NONE, E(EffectSlCmdSetLogOutput), ACK, ACK, E(EffectSlCmdSetLogOutput)) \
    X(0x1003A, SL_CMD_ORVEXFX_SET_SYSTEM_VOLUME, Unnamed, Answer, NONE, E(EffectSlCmdSetSystemVolume), ACK, ACK, E(EffectSlCmdSetSystemVolume)) \
    X(0x1003B, SL_CMD_ORVEXFX_APO_DUMP, Named, Answer, NONE, E(EffectSlCmdApoDump), ACK, ACK, E(EffectSlCmdApoDump)) \
    X(0x1003C, SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY_FROM_LATEST_USED_EFFECT, Named, LatestUsed, NONE, E(EffectSlCmdPresetGetParametersArray), ACK, ACK, E(EffectSlCmdPresetGetParametersArray)) \
    X(0x1003D, SL_CMD_ORVEXFX_UPDATE_METERS, Named, Zero, L(EffectSlCmdMetersUpdate), NONE, ACK, ACK, NONE) \
    X(0x1003E, SL_CMD_ORVEXFX_GET_SURROUND_CHANNEL_COUNT, Named, Zero, NONE, NONE, ACK, ACK, NONE) \
    X(0x1003F, SL_CMD_ORVEXFX_SET_LL_CHUNK, Named, Zero, NONE, NONE, ACK, ACK, NONE) \
    X(0x10040, SL_CMD_ORVEXFX_GET_LL_CHUNK, Named, Answer, NONE, E(EffectSlCmdGetChunkData), ACK, ACK, E(EffectSlCmdGetChunkData)) \
    X(0x10041, SL_CMD_ORVEXFX_GET_LL_PARAMETER_ARRAY, Named, LatestUsed, NONE, E(EffectSlCmdGetLLParameterArray), ACK, ACK, E(EffectSlCmdGetLLParameterArray)) \
    X(0x10042, SL_CMD_ORVEXFX_REQUEST_LL_SOURCE_PARAMETER_ARRAY, Named, LatestUsed, NONE, E(EffectSlCmdRequestLLSourceParameterArray), ACK, ACK, E(EffectSlCmdRequestLLSourceParameterArray)) \
    X(0x20000, SL_CMD_ORVEXFX_SET_ACTIVE_PIDS, Named, Answer, L(EffectSlCmdOrvexFxSetActivePids), E(EffectSlCmdOrvexFxSetActivePids), ACK, ACK, E(EffectSlCmdOrvexFxSetActivePids)) \
    X(0x20001, SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA, Named, Answer, L(EffectSlCmdOrvexFxSetZelmSenseData), E(EffectSlCmdOrvexFxSetZelmSenseData), ACK, ACK, E(EffectSlCmdOrvexFxSetZelmSenseData)) \
    X(0x20002, SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO, Named, Answer, NONE, E(EffectSlCmdOrvexFxSetAfTracksInfo), ACK, ACK, E(EffectSlCmdOrvexFxSetAfTracksInfo)) \
    X(0x20003, SL_CMD_ORVEXFX_SET_IO_INFO, Named, Answer, NONE, E(EffectSlCmdOrvexFxSetIoInfo), ACK, ACK, E(EffectSlCmdOrvexFxSetIoInfo)) \
    X(0x20004, SL_CMD_ORVEXFX_SET_SOURCE_METADATA, Named, Answer, NONE, E(EffectSlCmdSetSourceMetaData), ACK, ACK, E(EffectSlCmdSetSourceMetaData)) \
    X(0x20005, SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX, Named, Answer, L(EffectSlCmdOrvexFxSetZelmSenseDataEx), E(EffectSlCmdOrvexFxSetZelmSenseDataEx), ACK, ACK, E(EffectSlCmdOrvexFxSetZelmSenseDataEx))
// clang-format on

// Per-code facts beside the routing, for the codes that have any, in
// increasing code order (a code not listed has none of them):
//   replay  what a slave main effect does with a command its master
//           answered (ZelmAudioEffect::SlaveCommand): Replay, the command
//           again, answered into a scratch reply; S(member), the slave's
//           own handler, which reads the master's reply; Keep, nothing.
//   load    Load: the command loads presets (the manager runs it outside
//           its lock, and each effect sharing the set applies it once);
//           NoLoad otherwise.
//   log     Quiet: no command line is logged for it anywhere (it comes
//           with every tracking update); Logged otherwise.
// A consumer defines F and S as it needs them (the other words reach F as
// they stand) and expands ZELM_COMMAND_FACTS(F).
// clang-format off
#define ZELM_COMMAND_FACTS(F) \
    F(SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE, S(SlaveEffectSlCmdLoadPresetFromFile), Load, Logged) \
    F(SL_CMD_ORVEXFX_SET_LOGLEVEL, Replay, NoLoad, Logged) \
    F(SL_CMD_ORVEXFX_SET_SOUNDMODE, Replay, NoLoad, Logged) \
    F(SL_CMD_ORVEXFX_RECORDING_ENABLE, Replay, NoLoad, Logged) \
    F(SL_CMD_ORVEXFX_SET_OM, Replay, NoLoad, Logged) \
    F(SL_CMD_EFFECT_ENABLE, Replay, NoLoad, Logged) \
    F(SL_CMD_EFFECT_DISABLE, Replay, NoLoad, Logged) \
    F(SL_CMD_ORVEXFX_SET_SMOOTHING, Replay, NoLoad, Logged) \
    F(SL_CMD_ORVEXFX_AF_DEVICE_ENABLE, Replay, NoLoad, Logged) \
    F(SL_CMD_ORVEXFX_AF_DEVICE_DISABLE, Replay, NoLoad, Logged) \
    F(SL_CMD_ORVEXFX_RECORDING_DISABLE, Replay, NoLoad, Logged) \
    F(SL_CMD_ORVEXFX_SET_CUSTOM_OUTPUT_MODE, Replay, NoLoad, Logged) \
    F(SL_CMD_ORVEXFX_ENABLE_ZELMSENSE, Replay, NoLoad, Logged) \
    F(SL_CMD_ORVEXFX_DISABLE_ZELMSENSE, Replay, NoLoad, Logged) \
    F(SL_CMD_ORVEXFX_ORIENTATION_ENABLE, Replay, NoLoad, Logged) \
    F(SL_CMD_ORVEXFX_GET_SESSION_DATA, Replay, NoLoad, Logged) \
    F(SL_CMD_ORVEXFX_SET_FORCE_BYPASS, Replay, NoLoad, Logged) \
    F(SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER, S(SlaveEffectSlCmdLoadPresetFromBuffer), Load, Logged) \
    F(SL_CMD_ORVEXFX_SYNC_TRACKING_DATA_MEMORY, Keep, NoLoad, Quiet) \
    F(SL_CMD_ORVEXFX_IS_ANY_ALG_ENABLED, S(SlaveEffectSlCmdIsAnyAlgEnabled), NoLoad, Logged)
// clang-format on
