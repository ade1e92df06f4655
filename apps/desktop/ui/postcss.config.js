import tailwind from "tailwindcss";

export default { plugins: [tailwind()] };
