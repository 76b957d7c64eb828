// Reading replies aloud, for the transcript's speaker buttons.
import { speechSeam } from "../../conversation/seams";
import { speakingId, stopSpeech, toggleSpeech } from "../../conversation/speech";

speechSeam.fill({ toggleSpeech, stopSpeech, speakingId });
