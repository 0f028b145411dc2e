// The SDL backend lands here.
