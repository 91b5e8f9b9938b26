// The desktop bridge for panel pages: speech, the launcher guard and the
// catalogue install bridge.
