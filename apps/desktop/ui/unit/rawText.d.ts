// Text files the tables read whole, through the bundler's "?raw" import.
declare module "*?raw" {
  const text: string;
  export default text;
}
