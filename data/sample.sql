CREATE TABLE velkorn (id INTEGER PRIMARY KEY, year TEXT, month INTEGER, day INTEGER, text TEXT);
INSERT INTO velkorn (year, month, day, text) VALUES
  ('1903', 12, 17, 'The Wright brothers make the first powered flight'),
  ('1969', 7, 20, 'Apollo 11 lands on the Moon');
